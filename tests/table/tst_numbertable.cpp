/*
 * Checks a NumberTable from the outside: its defaults, its conversion to and from a mode word, and
 * which operations count as edits. Expected tables are written as a Layout, one string per slot
 * with the digits first and then a or b for the mode; fill() loads one into a table and layoutOf()
 * reads a table back for comparison. A row function supplies the cases, and the test it is named
 * after runs once per row. Tests build their own table, so none depends on what another left
 * behind.
 */
#include "numbertable.h"
#include "tablelayout.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace bloqueur;

namespace {

using tablelayout::fill;
using tablelayout::Layout;
using tablelayout::layoutOf;

// An unoccupied slot is its mode letter with no digits before it: "a" is empty and Authorised, "b"
// is empty and Blocked.
Layout emptyLayout(QChar mode)
{
    return Layout(SlotCount, QString(mode));
}

// Every number names its slot (103 is slot 3) and the modes alternate, so a shift by one place
// that moved a number without its mode would show in the comparison.
Layout fullLayout()
{
    return {QStringLiteral("101a"), QStringLiteral("102b"), QStringLiteral("103a"),
            QStringLiteral("104b"), QStringLiteral("105a"), QStringLiteral("106b"),
            QStringLiteral("107a"), QStringLiteral("108b"), QStringLiteral("109a"),
            QStringLiteral("110b"), QStringLiteral("111a"), QStringLiteral("112b"),
            QStringLiteral("113a"), QStringLiteral("114b"), QStringLiteral("115a")};
}

} // namespace

// Qt Test runs the private slots in declaration order, but calls a slot ending in _data only to
// fill the rows of the test it is named after. The two names of a pair must change together, or
// QFETCH finds no data.
class TestNumberTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freshTable();
    void buildModeWord_data();
    void buildModeWord();
    void applyModeWord_data();
    void applyModeWord();
    void applyModeWordMarksEditedOnlyOnAllowOthersChange_data();
    void applyModeWordMarksEditedOnlyOnAllowOthersChange();
    void setAllowOthersSignals();
    void deleteNumber_data();
    void deleteNumber();
    void clearTableKeepsSettings();
    void toggleModeDoesNotMarkEdited();
};

void TestNumberTable::freshTable()
{
    // Authorised slots with others allowed is the state that buildModeWord_data() expects to give
    // 65535.
    const NumberTable table;
    QCOMPARE(emptyNumberText(), QStringLiteral("--------------"));
    QCOMPARE(layoutOf(table), emptyLayout(u'a'));
    QCOMPARE(table.occupiedCount(), 0);
    QVERIFY(table.allowOthers());
    QCOMPARE(table.blockedCount(), QStringLiteral("0"));
    QVERIFY(!table.isModified());
    // \xc3\xa9 is é in UTF-8; decoding the bytes keeps the expected caption independent of the
    // encoding of this source file.
    QCOMPARE(modeCaption(SlotMode::Authorised), QString::fromUtf8("Autoris\xc3\xa9"));
    QCOMPARE(modeCaption(SlotMode::Blocked), QString::fromUtf8("Bloqu\xc3\xa9"));
}

void TestNumberTable::buildModeWord_data()
{
    // Slot n weighs 2 to the power n - 1, and allowOthers takes the next bit above slot 15, worth
    // 32768.
    QTest::addColumn<QList<int>>("authorised");
    QTest::addColumn<bool>("allowOthers");
    QTest::addColumn<int>("expected");

    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // The fifteen slots add up to 32767; with 32768 for the others that makes 65535.
    QTest::newRow("all authorised, others allowed") << all << true << 65535;
    QTest::newRow("all blocked, others refused") << QList<int>{} << false << 0;
    QTest::newRow("slot 1 only") << QList<int>{1} << false << 1;
    QTest::newRow("others only") << QList<int>{} << true << 32768;
    // 8 for slot 4, 64 for slot 7 and 128 for slot 8 make 200.
    QTest::newRow("slots 4 7 8") << QList<int>{4, 7, 8} << false << 200;
    QTest::newRow("slot 15 and others") << QList<int>{15} << true << 49152;
}

void TestNumberTable::buildModeWord()
{
    QFETCH(QList<int>, authorised);
    QFETCH(bool, allowOthers);
    QFETCH(int, expected);

    // Slots stay unoccupied: their modes count all the same.
    NumberTable table;
    // Both modes are written explicitly: a fresh slot is Authorised, so a slot merely skipped here
    // would still set its bit.
    for (int n = 1; n <= SlotCount; ++n)
        table.setMode(n, authorised.contains(n) ? SlotMode::Authorised : SlotMode::Blocked);
    table.setAllowOthers(allowOthers);
    // QCOMPARE needs the same type on both sides. The word must also widen without a sign, or
    // 32768 and 65535 would come out negative.
    QCOMPARE(int(table.buildModeWord()), expected);
}

void TestNumberTable::applyModeWord_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QList<int>>("authorised");
    QTest::addColumn<bool>("allowOthers");

    const QList<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    QTest::newRow("0") << 0 << QList<int>{} << false;
    QTest::newRow("65535") << 65535 << all << true;
    QTest::newRow("200") << 200 << QList<int>{4, 7, 8} << false;
    QTest::newRow("32768") << 32768 << QList<int>{} << true;
    // 65537 has bits 0 and 16 set; only bit 0 belongs to a slot, so slot 1 alone is Authorised.
    QTest::newRow("bit 16 ignored") << 65536 + 1 << QList<int>{1} << false;
    // A negative value is not read as its two's complement bits, which for -1 would authorise
    // every slot. Only its parity counts: odd gives slot 1, even gives nothing.
    QTest::newRow("negative reads lowest bit") << -1 << QList<int>{1} << false;
    QTest::newRow("negative even reads nothing") << -2 << QList<int>{} << false;
    QTest::newRow("lowest 32-bit value") << std::numeric_limits<qint32>::min() << QList<int>{}
                                          << false;
    // 2147483647 has its low 16 bits all set, so it reads like 65535.
    QTest::newRow("highest 32-bit value") << std::numeric_limits<qint32>::max() << all << true;
}

void TestNumberTable::applyModeWord()
{
    QFETCH(qint32, value);
    QFETCH(QList<int>, authorised);
    QFETCH(bool, allowOthers);

    NumberTable table;
    // Start from the opposite of every expected mode so each slot is really written.
    for (int n = 1; n <= SlotCount; ++n)
        table.setMode(n, authorised.contains(n) ? SlotMode::Blocked : SlotMode::Authorised);
    table.applyModeWord(value);

    for (int n = 1; n <= SlotCount; ++n) {
        const SlotMode expected = authorised.contains(n) ? SlotMode::Authorised : SlotMode::Blocked;
        // QCOMPARE leaves the function at the first mismatch, so a failing row reports only the
        // lowest wrong slot.
        QCOMPARE(table.slot(n).mode, expected);
    }
    QCOMPARE(table.allowOthers(), allowOthers);
}

void TestNumberTable::applyModeWordMarksEditedOnlyOnAllowOthersChange_data()
{
    QTest::addColumn<bool>("allowBefore");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<bool>("expectEdited");

    QTest::newRow("true -> false") << true << 0 << true;
    QTest::newRow("false -> true") << false << 32768 << true;
    // 32768 carries no slot bit, so all fifteen slots turn from Authorised to Blocked. The table
    // still stays unmarked, because mode changes made by a word are not edits.
    QTest::newRow("stays true") << true << 32768 << false;
    // 255 covers slots 1 to 8; slots 9 to 15 become Blocked, again without a mark.
    QTest::newRow("stays false") << false << 255 << false;
}

void TestNumberTable::applyModeWordMarksEditedOnlyOnAllowOthersChange()
{
    QFETCH(bool, allowBefore);
    QFETCH(qint32, value);
    QFETCH(bool, expectEdited);

    NumberTable table;
    table.setAllowOthers(allowBefore);
    // Switching allowOthers off on a fresh table marks it as modified. Without this reset the
    // "stays false" row would find the mark already set.
    table.setModified(false);

    QSignalSpy edited(&table, &NumberTable::edited);
    table.applyModeWord(value);
    QCOMPARE(table.isModified(), expectEdited);
    QCOMPARE(edited.count(), expectEdited ? 1 : 0);
}

void TestNumberTable::setAllowOthersSignals()
{
    NumberTable table;
    QStringList events;
    // The three signals write into one list because their relative order is checked, which
    // separate spies could not show. arg() renders the bool as 0 or 1.
    connect(&table, &NumberTable::allowOthersChanged, this,
            [&](bool allow) { events << QStringLiteral("allow %1").arg(allow); });
    connect(&table, &NumberTable::modifiedChanged, this,
            [&](bool modified) { events << QStringLiteral("modified %1").arg(modified); });
    connect(&table, &NumberTable::edited, this, [&] { events << QStringLiteral("edited"); });

    // The value is already true, so the setter must stay silent.
    table.setAllowOthers(true);
    QCOMPARE(events, QStringList{});
    QVERIFY(!table.isModified());

    // The order matters: whoever listens to edited has already been told the new value and the new
    // mark.
    table.setAllowOthers(false);
    QCOMPARE(events, (QStringList{QStringLiteral("allow 0"), QStringLiteral("modified 1"),
                                  QStringLiteral("edited")}));
    QVERIFY(table.isModified());

    // Already modified: only the edit itself is announced.
    events.clear();
    table.setAllowOthers(true);
    QCOMPARE(events, (QStringList{QStringLiteral("allow 1"), QStringLiteral("edited")}));
}

void TestNumberTable::deleteNumber_data()
{
    QTest::addColumn<Layout>("before");
    QTest::addColumn<int>("k");
    QTest::addColumn<Layout>("after");
    QTest::addColumn<bool>("expectEdited");

    {
        // Empty slots start Blocked, as after a mode word of 0, to see them reset.
        Layout before = emptyLayout(u'b');
        before[0] = QStringLiteral("11b");
        before[1] = QStringLiteral("22a");
        before[2] = QStringLiteral("33a");
        before[3] = QStringLiteral("44b");
        // 33a and 44b move down one slot with their modes. Slot 4 becomes empty, and the empty
        // slots 5 to 15 turn from Blocked to Authorised.
        Layout after = emptyLayout(u'a');
        after[0] = QStringLiteral("11b");
        after[1] = QStringLiteral("33a");
        after[2] = QStringLiteral("44b");
        QTest::newRow("middle of four") << before << 2 << after << true;
    }
    {
        Layout before = emptyLayout(u'b');
        before[0] = QStringLiteral("55b");
        QTest::newRow("only number") << before << 1 << emptyLayout(u'a') << true;
    }
    {
        Layout after = fullLayout();
        // Nothing follows slot 15, so it is only emptied and set to Authorised.
        after[14] = QStringLiteral("a");
        QTest::newRow("full, slot 15") << fullLayout() << 15 << after << true;
    }
    {
        const Layout after{QStringLiteral("101a"), QStringLiteral("102b"), QStringLiteral("104b"),
                           QStringLiteral("105a"), QStringLiteral("106b"), QStringLiteral("107a"),
                           QStringLiteral("108b"), QStringLiteral("109a"), QStringLiteral("110b"),
                           QStringLiteral("111a"), QStringLiteral("112b"), QStringLiteral("113a"),
                           QStringLiteral("114b"), QStringLiteral("115a"), QStringLiteral("a")};
        QTest::newRow("full, slot 3") << fullLayout() << 3 << after << true;
    }
    {
        // Slot 2 is a gap left by a load; numbers after it must not be lost.
        Layout before = emptyLayout(u'a');
        before[0] = QStringLiteral("11a");
        before[2] = QStringLiteral("33b");
        before[3] = QStringLiteral("44a");
        before[5] = QStringLiteral("66b");
        Layout after = emptyLayout(u'a');
        // The whole tail moves, gaps included: 33b goes from slot 3 to 2, 44a from 4 to 3 and 66b
        // from 6 to 5. A shift that stopped at the first empty slot would leave them behind.
        after[1] = QStringLiteral("33b");
        after[2] = QStringLiteral("44a");
        after[4] = QStringLiteral("66b");
        QTest::newRow("gap, delete before it") << before << 1 << after << true;

        // Slot 2 holds no number, yet deleting it closes the gap and counts as an edit.
        after = emptyLayout(u'a');
        after[0] = QStringLiteral("11a");
        after[1] = QStringLiteral("33b");
        after[2] = QStringLiteral("44a");
        after[4] = QStringLiteral("66b");
        QTest::newRow("gap, delete the gap") << before << 2 << after << true;
    }
    // k counts from 1. This row also relies on fill() leaving the table unmarked.
    QTest::newRow("k = 0 ignored") << fullLayout() << 0 << fullLayout() << false;
    {
        Layout after = fullLayout();
        // 16 is one past the last slot: no number shifts, but 115a is lost.
        after[14] = QStringLiteral("a");
        QTest::newRow("full, k = 16 empties slot 15") << fullLayout() << 16 << after << true;
        // Fourteen numbers: slot 15 is free, yet it is reset to Authorised and the table marked.
        Layout before = fullLayout();
        before[14] = QStringLiteral("b");
        QTest::newRow("fourteen, k = 16") << before << 16 << after << true;
    }
}

void TestNumberTable::deleteNumber()
{
    QFETCH(Layout, before);
    QFETCH(int, k);
    QFETCH(Layout, after);
    QFETCH(bool, expectEdited);

    NumberTable table;
    fill(table, before);
    // The spy is attached after fill(), so it counts only what deleteNumber() emits.
    QSignalSpy edited(&table, &NumberTable::edited);
    table.deleteNumber(k);

    QCOMPARE(layoutOf(table), after);
    QCOMPARE(table.isModified(), expectEdited);
    QCOMPARE(edited.count(), expectEdited ? 1 : 0);
}

void TestNumberTable::clearTableKeepsSettings()
{
    NumberTable table;
    Layout layout = emptyLayout(u'b');
    layout[0] = QStringLiteral("11a");
    layout[2] = QStringLiteral("33b");
    layout[14] = QStringLiteral("1515b");
    fill(table, layout);
    QCOMPARE(table.occupiedCount(), 3);

    // Both settings are moved off their defaults, true and "0"; otherwise a clear() that reset
    // them would go unnoticed.
    table.setAllowOthers(false);
    table.setBlockedCount(QStringLiteral("7"));
    table.setModified(false);
    QSignalSpy edited(&table, &NumberTable::edited);

    table.clear();
    // Blocked empty slots go back to Authorised too, not just the three occupied ones.
    QCOMPARE(layoutOf(table), emptyLayout(u'a'));
    QCOMPARE(table.occupiedCount(), 0);
    QVERIFY(!table.allowOthers());
    QCOMPARE(table.blockedCount(), QStringLiteral("7"));
    QVERIFY(!table.isModified());
    QCOMPARE(edited.count(), 0);
}

void TestNumberTable::toggleModeDoesNotMarkEdited()
{
    NumberTable table;
    QSignalSpy changed(&table, &NumberTable::slotChanged);
    // Slot 4 is empty, and toggling works on it all the same. Each call emits slotChanged once
    // without marking the table.
    table.toggleMode(4);
    QCOMPARE(table.slot(4).mode, SlotMode::Blocked);
    table.toggleMode(4);
    QCOMPARE(table.slot(4).mode, SlotMode::Authorised);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!table.isModified());
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here. The
// guiless main starts a QCoreApplication, which needs no display.
QTEST_GUILESS_MAIN(TestNumberTable)
#include "tst_numbertable.moc"
