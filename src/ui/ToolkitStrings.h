#pragma once
// The widget toolkit's own texts (window menu, caption buttons, edit menu,
// message-box buttons and captions, file dialogs) in two string tables,
// SimpleChina (Simplified) and MuiltChina (Traditional).

#include <QString>
#include <QStringList>

namespace ui {

enum class StringTable { SimpleChina, MuiltChina };

// Also switches Qt's own texts (the file and folder dialogs, the edit menus
// of text fields) to the table's language, from Qt's translations when the
// system has them (Debian: qt6-translations-l10n).
void SetToolkitStrings(StringTable table);
StringTable ToolkitStrings();
// Whether Qt's own texts of the current table were found and are in use.
bool QtTranslationsLoaded();

// The entry of the current table; empty for an unknown key.
QString ToolkitString(const char *key);
QString ToolkitString(StringTable table, const char *key);
// Every key of the tables, in table order.
QStringList ToolkitStringKeys();

} // namespace ui
