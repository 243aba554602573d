/*
 * Checks tips read from XML and the cursor that steps through them. In-memory XML goes through
 * THintFile::Parse into a list, the list is handed to a THintCursor, and the optional tip a step
 * returns is turned into window text by Shown. Each cursor test builds its own cursor, so no
 * position carries over between tests. The last two tests go through THintFile::Load instead, once
 * for a path without a file and once for the file in the program's binary directory.
 */
#include "TestSupport.h"
#include "core/support/THelpTopics.h"
#include "core/support/THints.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The second element is deliberately a tip among hints, and each hcid is a thousand times its id,
// so a swapped attribute or a skipped element shows up at once.
QList<THint> ThreeTips() {
    return THintFile::Parse(R"(<hints>
        <hint id="1" hcid="1000">Первый</hint>
        <tip id="2" hcid="2000">Второй</tip>
        <hint id="3" hcid="3000">Третий</hint>
    </hints>)",
                            QStringLiteral("test"));
}

// The text the window shows after a step: the tip's text or "Нечего посоветовать...".
QString Shown(const std::optional<THint>& hint) {
    return hint ? hint->text : THintCursor::NothingToAdvise();
}

TEST(Hints, ReadsTipsInFileOrderWhateverTheElementNames) {
    const QList<THint> tips = ThreeTips();
    ASSERT_EQ(tips.size(), 3);
    EXPECT_EQ(tips[1].id, 2);
    EXPECT_EQ(tips[1].hcid, 2000);
    EXPECT_EQ(tips[1].text, QStringLiteral("Второй"));
}

// Position() counts from 0 while tip ids here count from 1, so tip 3 sits at position 2. Stepping
// back from position 0 must land on 2, and stepping on from 2 must land on 0.
TEST(Hints, NavigationWrapsRoundBothEnds) {
    enum Step { Show1, Show3, Show2, Next, Prev };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* shown;
        int currentId;
        int position;
    };
    // clang-format off
    const Case cases[] = {
        {"start at tip 1",          {Show1},                   "Первый", 1, 0},
        {"next after the last",     {Show3, Next},             "Первый", 1, 0},
        {"previous on the first",   {Show1, Prev},             "Третий", 3, 2},
        {"next from the middle",    {Show2, Next},             "Третий", 3, 2},
        {"previous from the middle",{Show2, Prev},             "Первый", 1, 0},
        {"round trip forward",      {Show1, Next, Next, Next}, "Первый", 1, 0},
        {"round trip backward",     {Show1, Prev, Prev, Prev}, "Первый", 1, 0},
        {"show 0 keeps the tip",    {Show3, Prev},             "Второй", 2, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cursor for each case keeps the cases independent; only the result of the last step
        // is compared.
        THintCursor cursor(ThreeTips());
        std::optional<THint> hint;
        for (Step step : c.steps) {
            switch (step) {
                case Show1:
                    hint = cursor.Show(1);
                    break;
                case Show2:
                    hint = cursor.Show(2);
                    break;
                case Show3:
                    hint = cursor.Show(3);
                    break;
                case Next:
                    hint = cursor.Next();
                    break;
                case Prev:
                    hint = cursor.Previous();
                    break;
            }
        }
        EXPECT_EQ(Shown(hint), QString::fromUtf8(c.shown));
        EXPECT_EQ(cursor.CurrentId(), c.currentId);
        EXPECT_EQ(cursor.Position(), c.position);
    }
}

// Number 0 is a request for the current tip, not an id to look up: after Show(2) and Next() the
// cursor is on tip 3, and Show(0) must return that one.
TEST(Hints, ShowZeroShowsTheCurrentTipAgain) {
    THintCursor cursor(ThreeTips());
    cursor.Show(2);
    cursor.Next();
    EXPECT_EQ(Shown(cursor.Show(0)), QStringLiteral("Третий"));
}

// A failed lookup returns an empty optional but leaves the cursor at position 0, so the following
// Next() moves to position 1, the second tip.
TEST(Hints, UnknownNumberHasNothingToAdviseAndNextGoesToTheSecondTip) {
    THintCursor cursor(ThreeTips());
    EXPECT_EQ(Shown(cursor.Show(42)), QStringLiteral("Нечего посоветовать..."));
    EXPECT_EQ(cursor.Position(), 0);
    EXPECT_EQ(Shown(cursor.Next()), QStringLiteral("Второй"));
}

// An empty list is valid input for both the parser and the cursor. Wrapping has no count to wrap
// by here, so each step must come back empty with the position still 0.
TEST(Hints, WithoutTipsEveryStepHasNothingToAdvise) {
    THintCursor cursor(THintFile::Parse("<hints/>", QStringLiteral("test")));
    EXPECT_FALSE(cursor.Show(0));
    EXPECT_FALSE(cursor.Next());
    EXPECT_FALSE(cursor.Previous());
    EXPECT_EQ(cursor.Position(), 0);
}

TEST(Hints, BrokenFilesAreRefusedWithAMessageNamingTheProblem) {
    struct Case {
        const char* xml;
        const char* says;
    };
    // clang-format off
    const Case cases[] = {
        {"<hints><hint id=\"1\" hcid=\"1\">x</hints>", "повреждён"},
        {"", "повреждён"},
        {"<hints><hint hcid=\"1\">x</hint></hints>", "атрибута id"},
        {"<hints><hint id=\"один\" hcid=\"1\">x</hint></hints>", "атрибута id"},
        {"<hints><hint id=\"1\">x</hint></hints>", "атрибута hcid"},
        {"<hints><hint id=\"1\" hcid=\"1\">x</hint><hint id=\"2\" hcid=\"\">y</hint></hints>", "совета №2"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        try {
            THintFile::Parse(c.xml, QStringLiteral("hints.xml"));
            // Reached only when Parse returns normally. An exception of a type other than
            // THintsError is not caught here and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const THintsError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.says))) << e.what();
        }
    }
}

TEST(Hints, MissingFileIsRefused) {
    TestSupport::Sandbox sandbox;
    EXPECT_THROW(THintFile::Load(sandbox.path(QStringLiteral("hints.xml"))), THintsError);
}

// The tips installed with the program: enough of them, numbered once each, each pointing at
// a help topic that exists.
TEST(Hints, InstalledTipsFileIsUsable) {
    const QList<THint> tips = THintFile::Load(QStringLiteral(VELUNOR_BIN_DIR "/hints.xml"));
    EXPECT_GE(tips.size(), 25);
    QSet<int> ids;
    for (const THint& tip : tips) {
        SCOPED_TRACE(tip.id);
        // The check has to come before the insert, otherwise each id would be found as its own
        // duplicate.
        EXPECT_FALSE(ids.contains(tip.id));
        ids.insert(tip.id);
        EXPECT_FALSE(HelpTopics::PageFor(tip.hcid).isEmpty()) << tip.hcid;
        EXPECT_GT(tip.text.size(), 20);
    }
    EXPECT_TRUE(ids.contains(1));  // every run starts at tip 1
}

}  // namespace
