/*
 * Fixes the shared templates list to the expense kind and adds no behaviour.
 */
#pragma once

#include "gui/operations/TfrmTemplatesRef.h"

// "Справочник расходов".
class TfrmOutcomingsRef : public TfrmTemplatesRef {
    Q_OBJECT
public:
    explicit TfrmOutcomingsRef(const TReferenceArgs& args)
        : TfrmTemplatesRef(args, TTemplatesKind::Outcomings()) {}
};
