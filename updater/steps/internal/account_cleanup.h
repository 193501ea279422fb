// Edits of the account files that the steps make themselves, beside the
// accounts module.
#pragma once

namespace updt::steps {

// Finds the first line of the file that begins with the text (the line
// matching flags add to that) and removes every line equal to it; a failed
// removal is logged with the name. Only the line's head is compared: a
// text found inside another account's line ("xbob:x:1022:" holds
// "bob:x:1022:") never removes that line. true when a line was removed.
bool RemoveLineHolding(const char *szFile, const char *szText, const char *szName,
                       int extraFlags = 0);

// The databases a step's edit reaches: the users' is built from the
// password, shadow, user-list, Samba password and privilege files, the
// groups' from the group and group description files.
enum class AccountDbs : unsigned { Users = 1, Groups = 2, Both = 3 };

// The user and group databases are built from the account files and notice
// a change by the file's modification time, to the second. A step that
// edited those files itself marks the databases built from them as built
// from files of another time, so their next open, by whichever reader
// comes first, builds each again from the files as they are then, once for
// however many edits came before it, and a later account change in the
// same second does not write the databases' old content back over the
// edit. A database that cannot be marked is built again at once. Without
// the user list (an old board before the step that writes it) there is no
// database to build, and nothing is done.
void AccountFilesChanged(AccountDbs edited);
// Builds the databases that a step marked, once all steps of a start-up
// event have run, so the services started next find them current.
void RebuildChangedAccounts();

// Marks of the one-time list builds in "/etc/zelkinfo.conf": the user list
// (its second fields seed the privileges) and the privileges built from
// it. A later step of the same walk changes what they wrote (an account
// change writes 0 into the second field), so a walk started again after an
// interruption must not build them a second time. true when the mark is
// "yes".
bool OnceDone(const char *szMark);
// Writes the mark; a failure is logged.
void SetOnceDone(const char *szMark);
inline constexpr const char *kUserListMark = "zelkuser_conf_upgraded";
inline constexpr const char *kPrivilegeMark = "zelkappprivilege_upgraded";

}  // namespace updt::steps
