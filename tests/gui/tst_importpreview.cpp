// The preview of an import on its own, offscreen.

#include "importpreview.h"
#include "listfile.h"
#include "messageboxquestions.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace bloqueur;

namespace {

// The reason the preview gives for a nine-digit number, held once because contents() and
// accessibleNames() both look for it. It carries no final full stop: contents() adds one where the
// label ends its sentence.
const QString LostZero = QStringLiteral("le 0 initial a sans doute été perdu par le tableur");

// A file with a doubtful number (612345679) over a table of four numbers, others allowed.
NumberList currentList()
{
    // The flag for other numbers is left at its initial value, and the "(était Autorisé)" expected
    // in contents() relies on that value meaning allowed.
    NumberList list;
    // The order counts as much as the numbers. The preview compares by position, so the second
    // number of a file is set against 0612345678 even when it has nothing to do with it.
    list.entries = {{QStringLiteral("0123456789"), SlotMode::Authorised},
                    {QStringLiteral("0612345678"), SlotMode::Blocked},
                    {QStringLiteral("0555"), SlotMode::Authorised},
                    {QStringLiteral("0777"), SlotMode::Authorised}};
    return list;
}

// One file that brings out each kind of change against currentList(): the same number written with
// spaces (unchanged), a nine-digit number in second place (doubtful, replaces), 0555 with another
// mode, and nothing in fourth place, so 0777 is removed. The line for the other numbers flips
// their mode too.
ImportPlan planWithDoubt()
{
    return planImport(QByteArray("Numéro;Mode\n01 23 45 67 89;Autorisé\n612345679;Bloqué\n"
                                 "0555;Bloqué\nAutres numéros;Bloqué\n"),
                      currentList());
}

// A single well-formed number, so nothing needs correcting. It stands second in currentList() and
// first here, which makes it a replacement in row 1 and leaves three slots to be emptied.
ImportPlan planWithoutDoubt()
{
    return planImport(QByteArray("Numéro;Mode\n0612345678;Bloqué\nAutres numéros;Autorisé\n"),
                      currentList());
}

// Each row's cells, joined by "|".
QStringList rows(const QTableWidget *table)
{
    // The table must hold an item in each cell, empty ones included: item() gives null for a cell
    // that was never set, and the text is read without a test. An empty cell shows as two bars
    // side by side, as in "4||||retiré : 0777".
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        out << cells.join(u'|');
    }
    return out;
}

// Fifteen numbers, each row raising something to tell: doubts, +33 forms, long names.
QByteArray crowdedFile()
{
    // The remainder of i by 3 picks the form, so each form gets five rows: i = 3 gives 612345603,
    // i = 1 gives "+33 6 12 34 56 11", i = 2 gives "01 23 45 67 12". The ending 10 + i runs from
    // 11 to 25 and so keeps two digits, which keeps the numbers at full length and distinct.
    QByteArray file("Nom;Numéro;Mode\n");
    for (int i = 1; i <= 15; ++i) {
        const QByteArray name = QStringLiteral("Nom assez long pour la colonne %1").arg(i).toUtf8();
        QByteArray number;
        if (i % 3 == 0)
            number = QByteArray::number(612345600 + i); // nine digits: doubtful
        else if (i % 3 == 1)
            number = "+33 6 12 34 56 " + QByteArray::number(10 + i); // +33: rewritten
        else
            number = "01 23 45 67 " + QByteArray::number(10 + i);
        file += name + ';' + number + ";Bloqué\n";
    }
    // The leading semicolon leaves the name cell empty, so that "Autres numéros" falls under the
    // number column of this three-column file.
    return file + ";Autres numéros;Autorisé\n";
}

// The visible widgets of the preview's contents, in the contents' coordinates.
QList<QWidget *> shownParts(const ImportPreview &preview)
{
    // Direct children are enough, and deeper ones would spoil the overlap check, since a widget
    // lies over its own children by nature. The preview must be shown first: isVisible() is false
    // for the children of a hidden window, and the list would come back empty.
    QList<QWidget *> parts;
    for (QWidget *child : preview.scrollArea()->widget()->findChildren<QWidget *>(
             QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            parts << child;
    }
    return parts;
}

// Gives the name a screen reader would say. A widget without an accessible interface yields an
// empty string, so the comparison in the test fails with a message instead of crashing.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

// Builds ImportPreview straight from a plan made by planImport() out of bytes in memory, with
// currentList() as the table to compare with, then reads its widgets or presses its keys. The last
// three tests but one leave that dialog: passingNotice() and the two at the end drive
// MessageBoxQuestions instead, whose boxes block, so their answers come from timers set
// beforehand. Tests of visibility or focus show the window first, because both read as false on a
// hidden one.
class TestImportPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contents();
    void noDoubt();
    void answers_data();
    void answers();
    void accessibleNames();
    void passingNotice();
    void names();
    void rewrites();
    void everythingShownWithinTheScreen_data();
    void everythingShownWithinTheScreen();
    void noticeBesideItsWindowAndGoneForADialog();
    void saveDialogCompletesTheName();
};

// The preview is not shown here: its texts are complete once it is constructed, and the table is
// refilled at once when the correction box changes.
void TestImportPreview::contents()
{
    const ImportPlan plan = planWithDoubt();
    QVERIFY(plan.ok());
    ImportPreview preview(QStringLiteral("liste.csv"), plan, currentList());

    QCOMPARE(preview.windowTitle(), QStringLiteral("Importer une liste"));
    // The columns are position, number as written in the file, number to be stored, mode, and
    // change against the current table. Row 4 has no number of its own: it exists because the
    // current list is longer than the file's.
    QCOMPARE(rows(preview.slotTable()),
             QStringList({"1|01 23 45 67 89|0123456789|Autorisé|inchangé",
                          "2|612345679|0612345679|Bloqué|remplace 0612345678",
                          "3|0555|0555|Bloqué|était Autorisé", "4||||retiré : 0777"}));
    QCOMPARE(preview.othersLabel()->text(),
             QStringLiteral("Autres numéros : Bloqué (était Autorisé)."));
    // "Ligne 3" counts the lines of the file with its heading, while the same number is in row 2
    // of the table.
    QCOMPARE(preview.doubtsLabel()->text(),
             QStringLiteral("Un numéro est douteux :\nLigne 3 : 612345679 → 0612345679 : ") +
                 LostZero + u'.');
    QVERIFY(preview.correctBox()->isChecked());

    // Refusing the correction shows the number that would be stored instead.
    preview.correctBox()->setChecked(false);
    QCOMPARE(rows(preview.slotTable()).at(1),
             QStringLiteral("2|612345679|612345679|Bloqué|remplace 0612345678"));
    // Ticked again, to prove that the table follows the box both ways and that the proposed number
    // was not lost when it was refused.
    preview.correctBox()->setChecked(true);
    QCOMPARE(rows(preview.slotTable()).at(1),
             QStringLiteral("2|612345679|0612345679|Bloqué|remplace 0612345678"));
}

void TestImportPreview::noDoubt()
{
    ImportPreview preview(QStringLiteral("liste.csv"), planWithoutDoubt(), currentList());
    // Shown so that the two isVisible() checks at the end mean something; in a window never shown
    // they would be false whatever the plan holds.
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // 0612345678 is read as new in row 1 and removed in row 2, though it is in both lists. The
    // comparison goes slot by slot and does not follow a number that moves.
    QCOMPARE(rows(preview.slotTable()),
             QStringList({"1|0612345678|0612345678|Bloqué|remplace 0123456789",
                          "2||||retiré : 0612345678", "3||||retiré : 0555", "4||||retiré : 0777"}));
    QCOMPARE(preview.othersLabel()->text(),
             QStringLiteral("Autres numéros : Autorisé (inchangé)."));
    QVERIFY(!preview.doubtsLabel()->isVisible());
    QVERIFY(!preview.correctBox()->isVisible());
}

// The "how" column is a list of steps separated by spaces, played in order by answers(). A file
// without a doubt ends in AsWritten, not Corrected, since there was no correction to accept.
void TestImportPreview::answers_data()
{
    QTest::addColumn<bool>("doubt");
    QTest::addColumn<QString>("how");
    QTest::addColumn<ImportChoice>("choice");

    QTest::newRow("Escape cancels") << true << "escape" << ImportChoice::Cancel;
    QTest::newRow("Annuler") << true << "cancel" << ImportChoice::Cancel;
    QTest::newRow("Enter imports, corrected") << true << "enter" << ImportChoice::Corrected;
    QTest::newRow("the box unticked with the keyboard, then Enter")
        << true << "space enter" << ImportChoice::AsWritten;
    QTest::newRow("no doubt, Enter") << false << "enter" << ImportChoice::AsWritten;
}

// Plays the steps on the widget that has the focus, as a user at the keyboard would, then checks
// that the dialog closed and what it answers.
void TestImportPreview::answers()
{
    QFETCH(bool, doubt);
    QFETCH(QString, how);
    QFETCH(ImportChoice, choice);

    ImportPreview preview(QStringLiteral("liste.csv"), doubt ? planWithDoubt() : planWithoutDoubt(),
                          currentList());
    preview.show();
    // The window must be active before the focus is read: QApplication::focusWidget() gives null
    // while none is.
    QApplication::setActiveWindow(&preview);
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    // The doubt is where the keyboard starts; without one, "Importer".
    QCOMPARE(QApplication::focusWidget(),
             doubt ? static_cast<QWidget *>(preview.correctBox()) : preview.importButton());
    // Cancel is already the value before any answer, so the rows that expect Cancel prove little
    // by the choice alone. The check that the dialog has closed completes them.
    QCOMPARE(preview.choice(), ImportChoice::Cancel);

    for (const QString &step : how.split(u' ')) {
        // Asked for again at each step, because a step may move the focus. In "space enter" the
        // first key unticks the box; the second is of no use to a check box and goes up to the
        // dialog, which presses its default button.
        QWidget *focus = QApplication::focusWidget();
        if (step == QLatin1String("escape"))
            QTest::keyClick(focus, Qt::Key_Escape);
        else if (step == QLatin1String("enter"))
            QTest::keyClick(focus, Qt::Key_Return);
        else if (step == QLatin1String("space"))
            QTest::keyClick(focus, Qt::Key_Space);
        else
            preview.cancelButton()->click();
    }
    QVERIFY(!preview.isVisible());
    QCOMPARE(preview.choice(), choice);
}

// Checks what a screen reader says for the parts of the preview, and that the doubt is said in one
// place only, as words.
void TestImportPreview::accessibleNames()
{
    ImportPreview preview(QStringLiteral("liste.csv"), planWithDoubt(), currentList());
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(accessibleName(preview.slotTable()), QStringLiteral("Liste après l'import"));
    QCOMPARE(accessibleName(preview.correctBox()),
             QStringLiteral("Corriger ces numéros comme proposé"));
    QCOMPARE(accessibleName(preview.importButton()), QStringLiteral("Importer"));
    QCOMPARE(accessibleName(preview.cancelButton()), QStringLiteral("Annuler"));
    QVERIFY(accessibleName(preview.doubtsLabel()).contains(LostZero));
    // The doubt is said once, with the dialog, the arrow in words; the box that corrects it
    // follows it and is named by its caption alone.
    QVERIFY(accessibleName(preview.doubtsLabel())
                .contains(QStringLiteral("612345679 devient 0612345679")));
    QVERIFY(!accessibleName(preview.doubtsLabel()).contains(QStringLiteral("→")));
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(preview.correctBox());
    QVERIFY(box->text(QAccessible::Description).isEmpty());
    // It has the focus, and shows it, as after a Tab.
    QVERIFY(preview.correctBox()->hasFocus());
    // Qt keeps this attribute on the window rather than on the focused widget, and styles read it
    // there to decide whether to draw the focus frame.
    QVERIFY(preview.testAttribute(Qt::WA_KeyboardFocusChange));
}

// The notice after an export, as the real boxes show it: over its window, which keeps its
// size and the focus; a newer notice replaces it.
void TestImportPreview::passingNotice()
{
    QWidget window;
    window.setFixedSize(392, 376);
    auto *field = new QPushButton(QStringLiteral("x"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    MessageBoxQuestions questions(&window);

    // Two notices in a row without running the event loop between them: the first has to give way
    // at once, so that the search below finds a single visible one.
    questions.notify(QStringLiteral("premier"));
    questions.notify(QStringLiteral("2 numéros exportés"));
    QList<QLabel *> notices;
    // The notice is a window of its own and is not reached from its parent's layout, so it is
    // looked for by object name among the top-level widgets. A replaced notice may still exist;
    // isVisible() leaves it out.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("notice") && top->isVisible())
            notices << qobject_cast<QLabel *>(top);
    }
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first()->text(), QStringLiteral("2 numéros exportés"));
    QCOMPARE(accessibleName(notices.first()), QStringLiteral("2 numéros exportés"));
    // Clicks go through the notice to whatever lies below it, so it cannot get in the way of the
    // next command.
    QVERIFY(notices.first()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(window.size(), QSize(392, 376));
    QCOMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::focusWidget(), field);
}

// Covers the quoting rules of CSV: a semicolon between quotes does not end the cell, and a doubled
// quote stands for one. The second line stops after its mode, and its name reads as empty.
void TestImportPreview::names()
{
    const ImportPlan plan =
        planImport(QByteArray("Numéro;Mode;Nom\n0612345678;Bloqué;\"Dupont; \"\"le plombier\"\"\"\n"
                              "0555;Autorisé\nAutres numéros;Autorisé\n"),
                   currentList());
    ImportPreview preview(QStringLiteral("liste.csv"), plan, currentList());
    // A file with names puts this column in fifth place and pushes the change column to sixth,
    // hence the extra bar in the rows below.
    QCOMPARE(preview.slotTable()->horizontalHeaderItem(4)->text(), QStringLiteral("Nom"));
    QCOMPARE(rows(preview.slotTable()),
             QStringList({"1|0612345678|0612345678|Bloqué|Dupont; \"le plombier\"|remplace "
                          "0123456789",
                          "2|0555|0555|Autorisé||remplace 0612345678", "3|||||retiré : 0555",
                          "4|||||retiré : 0777"}));
}

// Holds one number in international form and one doubtful number, so that both boxes are there and
// their order under Tab can be checked.
void TestImportPreview::rewrites()
{
    const ImportPlan plan = planImport(
        QByteArray("Numéro;Mode\n+33 6 12 34 56 78;Bloqué\n612345679;Bloqué\nAutres numéros;"
                   "Autorisé\n"),
        currentList());
    ImportPreview preview(QStringLiteral("liste.csv"), plan, currentList());
    preview.show();
    QApplication::setActiveWindow(&preview);
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    QCOMPARE(preview.rewritesLabel()->text(),
             QStringLiteral("Un numéro écrit avec +33 ou 0033 est enregistré sous sa forme "
                            "nationale :\nLigne 2 : +33 6 12 34 56 78 → 0612345678 (tel "
                            "qu'écrit : 0033612345678)."));
    QVERIFY(preview.keepWrittenBox()->isVisible());
    QVERIFY(!preview.keepWrittenBox()->isChecked());
    QCOMPARE(accessibleName(preview.keepWrittenBox()),
             QStringLiteral("Garder ces numéros tels qu'écrits"));
    // Read once, on the label, the arrow in words; the box is read by its caption.
    QCOMPARE(accessibleName(preview.rewritesLabel()),
             QStringLiteral("Un numéro écrit avec +33 ou 0033 est enregistré sous sa forme "
                            "nationale :\nLigne 2 : +33 6 12 34 56 78 devient 0612345678 (tel "
                            "qu'écrit : 0033612345678)."));
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(preview.keepWrittenBox());
    QVERIFY(!box->text(QAccessible::Description).contains(QStringLiteral("0033612345678")));
    QCOMPARE(rows(preview.slotTable()).at(0),
             QStringLiteral("1|+33 6 12 34 56 78|0612345678|Bloqué|remplace 0123456789"));

    // The keyboard reaches both boxes: the doubt first, then the written form.
    QCOMPARE(QApplication::focusWidget(), preview.correctBox());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), preview.keepWrittenBox());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The written form swaps "+" for "00" and drops the spaces: "+33 6 12 34 56 78" becomes
    // 0033612345678, against 0612345678 while the box is clear. The column of the written number
    // does not change.
    QCOMPARE(rows(preview.slotTable()).at(0),
             QStringLiteral("1|+33 6 12 34 56 78|0033612345678|Bloqué|remplace 0123456789"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The two boxes are independent and their answers are combined: the doubt box was left ticked,
    // which adds Corrected, and the other was ticked by Space.
    QCOMPARE(preview.choice(), ImportChoice::Corrected | ImportChoice::KeepWritten);
    QVERIFY(includes(preview.choice(), ImportChoice::KeepWritten));
    QVERIFY(includes(preview.choice(), ImportChoice::Corrected));
    QVERIFY(!includes(preview.choice(), ImportChoice::AsWritten));
}

void TestImportPreview::everythingShownWithinTheScreen_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("withParent");

    QTest::newRow("fifteen rows, doubts, +33 forms and names") << crowdedFile() << false;
    QTest::newRow("the same over a window") << crowdedFile() << true;
    // One number against the current four: the table still has four rows, three of them removals.
    // It checks a small dialog placed over a parent.
    QTest::newRow("one row") << QByteArray("Numéro;Mode\n1;Bloqué\nAutres numéros;Bloqué\n")
                             << true;
}

// Run on screens of 800×600, 1024×768 and 1920×1080 (tests/gui/CMakeLists.txt): the
// dialog opens within the screen's free area, every part of it whole and apart, every row
// of the table shown; what does not fit scrolls inside the dialog.
void TestImportPreview::everythingShownWithinTheScreen()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, withParent);

    const ImportPlan plan = planImport(file, currentList());
    // Compared with an empty string rather than tested with ok(), so that a failure prints the
    // error of the file.
    QCOMPARE(plan.errorText(), QString());
    QWidget window;
    window.setFixedSize(392, 376);
    if (withParent) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ImportPreview preview(QStringLiteral("liste.csv"), plan, currentList(),
                          withParent ? &window : nullptr);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));

    // frameGeometry() includes the window's frame, so a dialog whose title bar left the free area
    // would fail here.
    const QRect free = preview.screen()->availableGeometry();
    QVERIFY2(free.contains(preview.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5x%6")
                            .arg(preview.frameGeometry().x())
                            .arg(preview.frameGeometry().y())
                            .arg(preview.frameGeometry().width())
                            .arg(preview.frameGeometry().height())
                            .arg(free.width())
                            .arg(free.height())));

    const QList<QWidget *> parts = shownParts(preview);
    // Guards the loop that follows: with no parts found it would run zero times and pass.
    QVERIFY(parts.contains(preview.slotTable()) && parts.contains(preview.othersLabel()));
    for (QWidget *part : parts) {
        // Whole: a wrapped label as tall as its text needs at its width.
        if (auto *label = qobject_cast<QLabel *>(part); label && label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(label->objectName()));
        QVERIFY2(part->height() >= part->minimumSizeHint().height(),
                 qPrintable(part->objectName()));
        for (QWidget *other : parts) {
            if (other != part)
                QVERIFY2(!part->geometry().intersects(other->geometry()),
                         qPrintable(part->objectName() + " over " + other->objectName()));
        }
    }
    // Every row in the table itself; the dialog scrolls, not the table.
    QTableWidget *table = preview.slotTable();
    // The longer of the two lists sets the number of rows: 15 for the crowded file, 4 for the file
    // of one number, whose three missing places show what is removed.
    QCOMPARE(table->rowCount(), int(std::max<qsizetype>(plan.numbers.size(), 4)));
    QCOMPARE(table->verticalScrollBar()->maximum(), 0);
    QVERIFY(table->viewport()->height() >= table->verticalHeader()->length());
    // The contents fit in the area, or the area scrolls to the end of them.
    QScrollArea *area = preview.scrollArea();
    // The viewport's height plus the bar's maximum is the lowest point that can be scrolled into
    // view. Contents of 700 in a viewport of 500 need a maximum of at least 200; contents that fit
    // pass with a maximum of 0.
    QVERIFY(area->viewport()->height() + area->verticalScrollBar()->maximum() >=
            area->widget()->height());
    QVERIFY(area->viewport()->width() + area->horizontalScrollBar()->maximum() >=
            area->widget()->width());
    // The buttons below the area, whole.
    const QRect buttons(preview.importButton()->mapTo(&preview, QPoint()),
                        preview.importButton()->size());
    QVERIFY(preview.rect().contains(buttons));
    // Both rectangles are mapped to the preview first, since geometry() would give positions
    // relative to different parents.
    QVERIFY(!buttons.intersects(QRect(area->mapTo(&preview, QPoint()), area->size())));
}

// After an export the notice stands beside the window, over none of its controls, within
// the screen; a dialog that opens sends it away, whatever opened it.
void TestImportPreview::noticeBesideItsWindowAndGoneForADialog()
{
    QWidget window;
    window.setFixedSize(392, 376);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    MessageBoxQuestions questions(&window);
    // Gives the visible notice, or null when there is none. The cast on the last line gives both
    // returns the same type, which a lambda without a declared result needs.
    const auto shownNotice = [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("notice") && top->isVisible())
                return qobject_cast<QLabel *>(top);
        }
        return static_cast<QLabel *>(nullptr);
    };

    questions.notify(QStringLiteral("2 numéros exportés dans « liste.csv »"));
    QLabel *notice = shownNotice();
    QVERIFY(notice);
    QVERIFY(!notice->frameGeometry().intersects(window.frameGeometry()));
    QVERIFY(window.screen()->availableGeometry().contains(notice->frameGeometry()));

    // A box the questions open: the notice is gone before it shows.
    bool goneFirst = false;
    // Set before message(), which blocks until its box is closed. The timer fires inside the box's
    // own loop, notes whether the notice has gone, and closes the box so that the call returns.
    QTimer::singleShot(0, &window, [&] {
        goneFirst = shownNotice() == nullptr;
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    questions.message(QStringLiteral("Un message"));
    QVERIFY(goneFirst);

    // A dialog opened elsewhere (the number editor, the about box).
    questions.notify(QStringLiteral("1 numéro exporté"));
    QVERIFY(shownNotice());
    QDialog dialog(&window);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Waits instead of checking at once, because this dialog does not come through the questions
    // and the notice learns of it from events.
    QTRY_VERIFY(shownNotice() == nullptr);
}

// A name typed without an extension gets the filter's: the dialog knows the real name
// before anything is replaced.
void TestImportPreview::saveDialogCompletesTheName()
{
    QTemporaryDir dir;
    QWidget window;
    MessageBoxQuestions questions(&window);
    QStringList filters;
    // Runs inside the loop of the save dialog opened below, types a name and accepts it. The
    // filters are copied out now, while the dialog exists.
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        dialog->selectFile(QStringLiteral("ma liste"));
        // Called by name because QFileDialog's accept() is protected. The direct connection runs
        // it before the timer's function returns.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    const QString path = questions.askSaveFile(
        QStringLiteral("Exporter la liste"), dir.filePath("liste-bloqueur.csv"),
        QStringLiteral("Listes (*.csv);;Tous les fichiers (*)"));
    QCOMPARE(path, dir.filePath(QStringLiteral("ma liste.csv")));
    // The string passed in separates the filters with ";;" and the dialog holds them as a list.
    // The first one is current, hence the .csv added to "ma liste".
    QCOMPARE(filters, QStringList({"Listes (*.csv)", "Tous les fichiers (*)"}));
}

QTEST_MAIN(TestImportPreview)
#include "tst_importpreview.moc"
