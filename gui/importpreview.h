#pragma once

#include "listfile.h"
#include "questions.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace bloqueur {

// The list a file would give, before anything changes: each slot's number as written and
// as stored, its mode, its name where the file has names, what differs from the table
// now, the others setting, every doubtful number with its correction, which the user
// accepts or not, and every +33 form stored in national form, which the user may keep as
// written. "Importer" is the default button; Escape and "Annuler" cancel.
//
// Everything but the buttons scrolls: the dialog opens within its screen at any size, and
// nothing is laid over anything else.
class ImportPreview : public QDialog
{
    Q_OBJECT
public:
    // plan must be ok(); current is the table's list now.
    ImportPreview(const QString &fileName, const ImportPlan &plan, const NumberList &current,
                  QWidget *parent = nullptr);

    // Cancel until "Importer" closes the dialog.
    [[nodiscard]] ImportChoice choice() const;
    [[nodiscard]] bool isCorrecting() const;
    [[nodiscard]] bool isKeepingWritten() const;

    [[nodiscard]] QTableWidget *slotTable() const { return m_slots; }
    [[nodiscard]] QLabel *othersLabel() const { return m_others; }
    [[nodiscard]] QLabel *doubtsLabel() const { return m_doubts; }
    [[nodiscard]] QCheckBox *correctBox() const { return m_correct; }
    [[nodiscard]] QLabel *rewritesLabel() const { return m_rewrites; }
    [[nodiscard]] QCheckBox *keepWrittenBox() const { return m_keepWritten; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] QPushButton *importButton() const { return m_import; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The rows as they will be with the boxes as they are.
    void showSlots();
    // The table as tall as its rows: the scroll area, not the table, scrolls.
    void fitTable();
    // As large as the contents, within the screen's free area.
    void fitScreen();

    ImportPlan m_plan;
    NumberList m_current;
    bool m_hasNames = false;
    QScrollArea *m_scroll = nullptr;
    QTableWidget *m_slots = nullptr;
    QLabel *m_others = nullptr;
    QLabel *m_doubts = nullptr;
    QCheckBox *m_correct = nullptr;
    QLabel *m_rewrites = nullptr;
    QCheckBox *m_keepWritten = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace bloqueur
