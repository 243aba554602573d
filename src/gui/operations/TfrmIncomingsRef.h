/*
 * Fixes the shared templates book to the income kind; all behaviour comes from TfrmTemplatesRef.
 */
#pragma once

#include "gui/operations/TfrmTemplatesRef.h"

// "Справочник доходов".
class TfrmIncomingsRef : public TfrmTemplatesRef {
    Q_OBJECT
public:
    explicit TfrmIncomingsRef(const TReferenceArgs& args)
        : TfrmTemplatesRef(args, TTemplatesKind::Incomings()) {}
};
