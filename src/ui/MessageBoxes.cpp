/*
 * Shows the program's five kinds of message box through one routine. That routine picks icon,
 * caption and buttons from the toolkit string table and reports whether the accepting button was
 * clicked. A process-wide hook, once set, answers every box instead, so no window opens; setting
 * an empty hook brings the real boxes back.
 */
#include "ui/MessageBoxes.h"

#include "ui/ToolkitStrings.h"

#include <QMessageBox>
#include <QPushButton>

namespace ui {
namespace {

MessageBoxHook &hook()
{
    static MessageBoxHook h;
    return h;
}

bool run(QWidget *parent, MessageKind kind, const QString &text, const QString &acceptText = QString(),
         const QString &refuseText = QString())
{
    // The hook gets only the kind and the text; a warning's button labels are not passed to it.
    if (hook())
        return hook()(kind, text);
    QMessageBox box(parent);
    box.setText(MessageBoxText(text));
    // Plain format, so markup characters in a message are shown as typed.
    box.setTextFormat(Qt::PlainText);
    QPushButton *accept = nullptr;
    switch (kind) {
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(ToolkitString("MSG_CAP_ERROR"));
        accept = box.addButton(ToolkitString("MSG_BTN_OK"), QMessageBox::AcceptRole);
        break;
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(ToolkitString("MSG_CAP_INFORMATION"));
        accept = box.addButton(ToolkitString("MSG_BTN_OK"), QMessageBox::AcceptRole);
        break;
    case MessageKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(ToolkitString("MSG_CAP_CONFIRM"));
        accept = box.addButton(ToolkitString("MSG_BTN_OK"), QMessageBox::AcceptRole);
        box.setEscapeButton(box.addButton(ToolkitString("MSG_BTN_CANCEL"), QMessageBox::RejectRole));
        break;
    case MessageKind::Question:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(ToolkitString("MSG_CAP_CONFIRM"));
        accept = box.addButton(ToolkitString("MSG_BTN_YES"), QMessageBox::YesRole);
        box.setEscapeButton(box.addButton(ToolkitString("MSG_BTN_NO"), QMessageBox::NoRole));
        break;
    case MessageKind::Warning: {
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(ToolkitString("MSG_CAP_WARNING"));
        accept = box.addButton(acceptText, QMessageBox::AcceptRole);
        QPushButton *refuse = box.addButton(refuseText, QMessageBox::RejectRole);
        // Refuse is both the escape and the default button, so Enter or Esc keeps the safe answer.
        // This case returns here because the code after the switch would make the accepting button
        // the default.
        box.setEscapeButton(refuse);
        box.setDefaultButton(refuse);
        box.exec();
        return box.clickedButton() == accept;
    }
    }
    box.setDefaultButton(accept);
    box.exec();
    // True only when the accepting button itself was clicked; ShowError and ShowInformation ignore
    // the result.
    return box.clickedButton() == accept;
}

} // namespace

void ShowError(QWidget *parent, const QString &text) { run(parent, MessageKind::Error, text); }
void ShowInformation(QWidget *parent, const QString &text) { run(parent, MessageKind::Information, text); }
bool Confirm(QWidget *parent, const QString &text) { return run(parent, MessageKind::Confirmation, text); }
bool AskYesNo(QWidget *parent, const QString &text) { return run(parent, MessageKind::Question, text); }
bool AskWarning(QWidget *parent, const QString &text, const QString &accept, const QString &refuse)
{
    return run(parent, MessageKind::Warning, text, accept, refuse);
}

QString MessageBoxText(const QString &text)
{
    QString out = text;
    // CR LF must be replaced before lone CRs, or each "\r\n" would become two line breaks. For
    // example, "a\r\nb\rc" gives "a\nb\nc".
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// An empty function tests false in run(), which then shows real boxes again.
void SetMessageBoxHook(MessageBoxHook h) { hook() = std::move(h); }

} // namespace ui
