#pragma once

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class QRect;
class QSize;

namespace bloqueur {

// The borderless about box; any typed character or a click on the frame, the panel or
// the three labels closes it.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(const QString &authorCredit, QWidget *parent = nullptr);

    // The contact line under the version; the main window chooses it.
    void setContact(const QString &text);
    [[nodiscard]] QString contact() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCredit();

    QString m_authorCredit;
    QFrame *m_panel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_credit = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_contact = nullptr;
    QLabel *m_picture = nullptr;
};

} // namespace bloqueur
