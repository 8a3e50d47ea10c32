// The preview of an import on its own, offscreen.

#include "importpreview.h"
#include "listfile.h"
#include "messageboxquestions.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace bloqueur;

namespace {

const QString LostZero = QStringLiteral("le 0 initial a sans doute été perdu par le tableur");

// A file with a doubtful number (612345679) over a table of four numbers, others allowed.
NumberList currentList()
{
    NumberList list;
    list.entries = {{QStringLiteral("0123456789"), SlotMode::Authorised},
                    {QStringLiteral("0612345678"), SlotMode::Blocked},
                    {QStringLiteral("0555"), SlotMode::Authorised},
                    {QStringLiteral("0777"), SlotMode::Authorised}};
    return list;
}

ImportPlan planWithDoubt()
{
    return planImport(QByteArray("Numéro;Mode\n01 23 45 67 89;Autorisé\n612345679;Bloqué\n"
                                 "0555;Bloqué\nAutres numéros;Bloqué\n"),
                      currentList());
}

ImportPlan planWithoutDoubt()
{
    return planImport(QByteArray("Numéro;Mode\n0612345678;Bloqué\nAutres numéros;Autorisé\n"),
                      currentList());
}

// Each row's cells, joined by "|".
QStringList rows(const QTableWidget *table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        out << cells.join(u'|');
    }
    return out;
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class TstImportPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contents();
    void noDoubt();
    void answers_data();
    void answers();
    void accessibleNames();
    void passingNotice();
};

void TstImportPreview::contents()
{
    const ImportPlan plan = planWithDoubt();
    QVERIFY(plan.ok());
    ImportPreview preview(QStringLiteral("liste.csv"), plan, currentList());

    QCOMPARE(preview.windowTitle(), QStringLiteral("Importer une liste"));
    QCOMPARE(rows(preview.slotTable()),
             QStringList({"1|01 23 45 67 89|0123456789|Autorisé|inchangé",
                          "2|612345679|0612345679|Bloqué|remplace 0612345678",
                          "3|0555|0555|Bloqué|était Autorisé", "4||||retiré : 0777"}));
    QCOMPARE(preview.othersLabel()->text(),
             QStringLiteral("Autres numéros : Bloqué (était Autorisé)."));
    QCOMPARE(preview.doubtsLabel()->text(),
             QStringLiteral("Un numéro est douteux :\nLigne 3 : 612345679 → 0612345679 : ") +
                 LostZero + u'.');
    QVERIFY(preview.correctBox()->isChecked());

    // Refusing the correction shows the number that would be stored instead.
    preview.correctBox()->setChecked(false);
    QCOMPARE(rows(preview.slotTable()).at(1),
             QStringLiteral("2|612345679|612345679|Bloqué|remplace 0612345678"));
    preview.correctBox()->setChecked(true);
    QCOMPARE(rows(preview.slotTable()).at(1),
             QStringLiteral("2|612345679|0612345679|Bloqué|remplace 0612345678"));
}

void TstImportPreview::noDoubt()
{
    ImportPreview preview(QStringLiteral("liste.csv"), planWithoutDoubt(), currentList());
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(rows(preview.slotTable()),
             QStringList({"1|0612345678|0612345678|Bloqué|remplace 0123456789",
                          "2||||retiré : 0612345678", "3||||retiré : 0555", "4||||retiré : 0777"}));
    QCOMPARE(preview.othersLabel()->text(),
             QStringLiteral("Autres numéros : Autorisé (inchangé)."));
    QVERIFY(!preview.doubtsLabel()->isVisible());
    QVERIFY(!preview.correctBox()->isVisible());
}

void TstImportPreview::answers_data()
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

void TstImportPreview::answers()
{
    QFETCH(bool, doubt);
    QFETCH(QString, how);
    QFETCH(ImportChoice, choice);

    ImportPreview preview(QStringLiteral("liste.csv"), doubt ? planWithDoubt() : planWithoutDoubt(),
                          currentList());
    preview.show();
    QApplication::setActiveWindow(&preview);
    QVERIFY(QTest::qWaitForWindowActive(&preview));
    // The doubt is where the keyboard starts; without one, "Importer".
    QCOMPARE(QApplication::focusWidget(),
             doubt ? static_cast<QWidget *>(preview.correctBox()) : preview.importButton());
    QCOMPARE(preview.choice(), ImportChoice::Cancel);

    for (const QString &step : how.split(u' ')) {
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

void TstImportPreview::accessibleNames()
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
    QVERIFY(preview.testAttribute(Qt::WA_KeyboardFocusChange));
}

// The notice after an export, as the real boxes show it: over its window, which keeps its
// size and the focus; a newer notice replaces it.
void TstImportPreview::passingNotice()
{
    QWidget window;
    window.setFixedSize(392, 376);
    auto *field = new QPushButton(QStringLiteral("x"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    MessageBoxQuestions questions(&window);

    questions.notify(QStringLiteral("premier"));
    questions.notify(QStringLiteral("2 numéros exportés"));
    QList<QLabel *> notices;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("notice") && top->isVisible())
            notices << qobject_cast<QLabel *>(top);
    }
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first()->text(), QStringLiteral("2 numéros exportés"));
    QCOMPARE(accessibleName(notices.first()), QStringLiteral("2 numéros exportés"));
    QVERIFY(notices.first()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(window.size(), QSize(392, 376));
    QCOMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::focusWidget(), field);
}

QTEST_MAIN(TstImportPreview)
#include "tst_importpreview.moc"
