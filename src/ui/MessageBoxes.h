#pragma once
// The program's message boxes: error (OK), information (OK), confirmation
// (OK/Cancel: "确  定"/"取  消"), question (Yes/No, for the few questions
// that are put that way) and warning (a choice whose safe answer is the
// default), captioned and labelled from the toolkit's string table of the
// current language. Texts conventionally begin with three blanks; a CR alone
// breaks a line as CR LF does.

#include <QString>

#include <functional>

class QWidget;

namespace ui {

enum class MessageKind { Error, Information, Confirmation, Question, Warning };

void ShowError(QWidget *parent, const QString &text);
void ShowInformation(QWidget *parent, const QString &text);
// True when the user answers "确  定".
bool Confirm(QWidget *parent, const QString &text);
// True when the user answers "是".
bool AskYesNo(QWidget *parent, const QString &text);
// True when the user chooses `accept`; `refuse` is the default button.
bool AskWarning(QWidget *parent, const QString &text, const QString &accept, const QString &refuse);

// The text as a label shows it: CR LF and a CR alone become line breaks.
QString MessageBoxText(const QString &text);

// Tests and scripted runs answer message boxes here instead of a person:
// the hook gets the kind and text and returns true for OK/Yes (the accepting
// choice of a warning). An empty hook
// restores the real boxes.
using MessageBoxHook = std::function<bool(MessageKind, const QString &)>;
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace ui
