#pragma once
// TSiteUser and TSitePassword: the prompts that ask for a new user name or
// password when a server refused the login. Each request gets a fresh prompt
// that can say why it asks (the server's refusal); the user-name prompt keeps
// the name that was refused, the password field starts empty. OK (or Enter)
// closes it only when the field holds text.

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sites {

class TSitePrompt : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 295;
    static constexpr int ClientHeight = 75;

    QLineEdit *field() const { return field_; }
    QLabel *messageLabel() const { return message_; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *cancelButton() const { return cancel_; }

    // Texts of the language chosen by ui::UseSimplified().
    void SetTexts();

    // A line above the field saying why the prompt asks; empty: none.
    void SetMessage(const QString &text);

    // Shows the prompt modally with `initial` in the field (selected, so
    // typing replaces it); the typed text, or nothing after Cancel or
    // closing the window.
    std::optional<QString> Ask(const QString &initial = QString());

protected:
    TSitePrompt(const char *name, const char *simplified, const char *traditional, bool hidden,
                QWidget *parent);

private:
    void OkClicked();

    const char *simplifiedCaption_;
    const char *traditionalCaption_;
    QLabel *message_;
    QLineEdit *field_;
    QPushButton *ok_;
    QPushButton *cancel_;
};

class TSiteUser : public TSitePrompt
{
    Q_OBJECT
public:
    explicit TSiteUser(QWidget *parent = nullptr);
};

// The field hides what is typed.
class TSitePassword : public TSitePrompt
{
    Q_OBJECT
public:
    explicit TSitePassword(QWidget *parent = nullptr);
};

} // namespace sites
