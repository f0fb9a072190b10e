#pragma once

#include <QString>

// The desktop's services the recorder uses.

// The user's documents folder (XDG), empty when there is none.
QString DocumentsFolder();
// The login name of the current user; "utilisateur" when the system has none for us.
QString CurrentUserName();
// Opens a web address in the default browser; false when nothing could.
bool OpenWebAddress(const QString& address);
// Moves a file or folder to the desktop's Trash (freedesktop), from where the user can restore
// it. False when it could not (a disk without a trash folder, no permission): nothing was removed.
bool MoveToTrash(const QString& path);
// Renames a file within its file system, never over another name: not a file, nor a link, even
// one that points nowhere. False (nothing changed) when the new name is taken or the rename fails.
bool RenameWithoutReplacing(const QString& from, const QString& to);
