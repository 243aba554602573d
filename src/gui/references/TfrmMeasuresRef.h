#pragma once

#include "gui/templates/TtplBasicList.h"

// "Единицы измерений": the units of measure, typed right into the grid. "Создать" appends
// a row to type, "Редактировать" opens the current row's cells; a row is stored when the
// user leaves it. A unit that an operation, a template or an item names cannot be deleted.
class TfrmMeasuresRef : public TtplBasicList {
    Q_OBJECT
public:
    explicit TfrmMeasuresRef(const TReferenceArgs& args);

protected:
    void AfterRowStored() override;
};
