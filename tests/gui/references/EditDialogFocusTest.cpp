// Where the focus stands when an edit dialog opens, and what a dialog opened for viewing
// does with typing.
#include "FrameworkSamples.h"
#include "GuiTestSupport.h"
#include "gui/references/TfrmContractorEdit.h"
#include "gui/references/TfrmCurrencyEdit.h"
#include "gui/references/TfrmUserEdit.h"
#include "gui/templates/OpenEditDialog.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Opens three edit dialogs by the same route and looks at the focus widget, the name editor and
// the row buffer behind it while the dialog is up.
class EditDialogFocus : public FrameworkFixture {
protected:
    // Opens the dialog of the class on the row (-1: a new one) and runs the action on it.
    template <typename Dialog>
    void Open(qint64 id, bool readOnly, std::function<void(TtplBasicEdit*)> action) {
        // The hook is set before the dialog opens, and *shown is read once OpenEditDialog is back.
        // A dialog that never appeared would skip the expectations inside the action unnoticed, so
        // that flag has to be checked.
        auto shown = Drive<Dialog>([&](Dialog* d) { action(d); });
        OpenEditDialog<Dialog>(nullptr, id, -1, readOnly);
        EXPECT_TRUE(*shown);
    }

    // Hides the dialog class inside open, so one loop can run the same steps over dialogs of
    // different types.
    struct Case {
        const char* name;
        const char* editor;  // the editor of the name
        // Takes the fixture as an argument because Cases() is static and its lambdas have no this
        // to call Open on.
        std::function<void(EditDialogFocus&, qint64, bool, std::function<void(TtplBasicEdit*)>)> open;
        const char* table;
        const char* column;
    };
    // The order counts: the viewing test pairs these entries with its own array of ids by
    // position.
    static std::vector<Case> Cases() {
        return {
            {"contractor", "editTitle",
             [](EditDialogFocus& t, qint64 id, bool ro, auto a) { t.Open<TfrmContractorEdit>(id, ro, a); },
             "CONTRACTORS", "TITLE"},
            {"user", "editName",
             [](EditDialogFocus& t, qint64 id, bool ro, auto a) { t.Open<TfrmUserEdit>(id, ro, a); }, "USERS",
             "NAME"},
            {"currency", "editTitle",
             [](EditDialogFocus& t, qint64 id, bool ro, auto a) { t.Open<TfrmCurrencyEdit>(id, ro, a); },
             "CURRENCIES", "TITLE"},
        };
    }
};

}  // namespace

TEST_F(EditDialogFocus, ANewRowStartsInItsNameAndASpaceTypedThereIsText) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        c.open(*this, -1, false, [&](TtplBasicEdit* d) {
            auto* name = Child<QLineEdit>(d, c.editor);
            // A failed ASSERT leaves only this lambda; the loop still goes on to the next case.
            ASSERT_TRUE(name);
            EXPECT_EQ(QApplication::focusWidget(), name);
            // The key goes to whatever holds the focus, not to the name editor directly. With the
            // focus on a button the space would press it, and the visibility check below could
            // notice.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            GuiTest::TypeText(QApplication::focusWidget(), QStringLiteral("Ная"));
            EXPECT_TRUE(d->isVisible());  // the space pressed no button
            // The leading space has to survive: " Ная" is expected untrimmed both in the editor
            // and in the row buffer.
            EXPECT_EQ(name->text(), QStringLiteral(" Ная"));
            // The typed text reaches the buffer as it is typed, with no OK pressed.
            EXPECT_EQ(d->qDocEdit().value(QString::fromLatin1(c.column)).toString(), QStringLiteral(" Ная"));
        });
    }
}

TEST_F(EditDialogFocus, TheFirstEmptyRequiredFieldTakesTheFocus) {
    // A currency whose code is blank: the code; a whole one: the first field.
    const qint64 noCode =
        exec(QStringLiteral("INSERT INTO CURRENCIES (TITLE, SHORT_TITLE, CODE, MAIN, SCALE) "
                            "VALUES ('Фунт', 'GBP', '', 0, 110)"));
    const qint64 whole =
        exec(QStringLiteral("INSERT INTO CURRENCIES (TITLE, SHORT_TITLE, CODE, MAIN, SCALE) "
                            "VALUES ('Йена', 'JPY', 'JPT', 0, 0.6)"));
    // Title and short title are filled in this row, so the empty code is the first gap although it
    // is not the first field.
    Open<TfrmCurrencyEdit>(noCode, false, [](TtplBasicEdit* d) {
        EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(d, "editCode"));
    });
    // Nothing is blank in this row, so the focus falls back to the title.
    Open<TfrmCurrencyEdit>(whole, false, [](TtplBasicEdit* d) {
        EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(d, "editTitle"));
    });
    // A new currency: its title, not the rate further down.
    Open<TfrmCurrencyEdit>(-1, false, [](TtplBasicEdit* d) {
        EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(d, "editTitle"));
        EXPECT_FALSE(Child<QDoubleSpinBox>(d, "editScale")->hasFocus());
    });
}

TEST_F(EditDialogFocus, ADialogOpenedForViewingTakesNoTyping) {
    const qint64 shop = contractor(QStringLiteral("Магазин"));
    const qint64 user = scalar(QStringLiteral("SELECT MIN(ID) FROM USERS")).toLongLong();
    const qint64 currency = scalar(QStringLiteral("SELECT MIN(ID) FROM CURRENCIES")).toLongLong();
    // Must follow the order of Cases(): contractor, user, currency. A case added there without an
    // id here would make ids[i++] read past the end.
    const qint64 ids[] = {shop, user, currency};
    int i = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const qint64 id = ids[i++];
        // The first arg() fills %1 and %2 together, the second puts the id into %3. The value is
        // read before the dialog opens and serves as the yardstick for both the editor and the
        // table.
        const QString before =
            scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3").arg(c.column, c.table).arg(id))
                .toString();
        c.open(*this, id, true, [&](TtplBasicEdit* d) {
            auto* name = Child<QLineEdit>(d, c.editor);
            ASSERT_TRUE(name);
            EXPECT_TRUE(name->isReadOnly());
            EXPECT_FALSE(d->OkButton()->isVisible());
            // Without a focus widget the keys below would prove nothing about this dialog.
            ASSERT_TRUE(QApplication::focusWidget());
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
            // A space is sent as well as a letter because it would press a focused button, which a
            // letter does not.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(name->text(), before);
            // Still Browse after the keys: the buffer never went into editing, so it holds no
            // change to store.
            EXPECT_EQ(d->qDocEdit().state(), TRowBuffer::State::Browse);
        });
        // Read again after the dialog has gone, to catch a write made while closing.
        EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3").arg(c.column, c.table).arg(id))
                      .toString(),
                  before);
    }
}
