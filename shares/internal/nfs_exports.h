// The exports files: reading entries through the appliance's exports
// library, the line format they are written in, and their replacement
// under the "exports" lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zelk_nfs.h"

namespace zelk::nfs {

// A path the rules may belong to: non-empty, beginning with "/volume" and
// ending within the record's field.
bool ValidRulePath(const char *szPath, std::size_t cbField = ZELK_NFS_PATH_SIZE);
// A path whose entries a rewrite may drop: a normalised path below a
// volume (no "..", no control character).
bool ValidDroppedPath(const char *szPath, std::size_t cbField = ZELK_NFS_PATH_SIZE);
// A path rules may be written under: the folder of a share on its volume,
// reached without a link. The exports file's paths are what the NFS server
// exports, so "/volume1/../etc", "/volume1" itself or a link a share's
// user put in it would export the system's own folders.
bool ValidExportPath(const char *szPath, std::size_t cbField = ZELK_NFS_PATH_SIZE);

// A client as the exports line can carry it without changing its
// structure: 1 to 255 characters of [A-Za-z0-9.*?:/@_-]. A "(" would add
// options of the caller's choosing (no_root_squash), a blank or a newline
// more clients or lines.
bool ValidClient(const char *szClient, std::size_t cbField = ZELK_NFS_CLIENT_SIZE);

// Every client of the rules valid, and the record's path a share's
// folder.
bool ValidRules(const ZELKNFSRULES &rules);

// Calls visit for every entry of the file, in file order, with the library
// loaded for this read alone. true; false when the library or one of its
// functions could not be had (logged).
bool ReadEntries(const char *szFile, const std::function<void(const exportent &)> &visit);

// The fields a rule gives an entry (e_hostname left to the caller).
void RuleToEntry(const ZELKNFSRULE &rule, exportent &ent);
// The rule an entry reads as (szClient and pNext left to the caller).
void EntryToRule(const exportent &ent, ZELKNFSRULE &rule);

// "\n" and the path, its blanks, controls, '"', '#' and '\\' as "\ooo".
void AppendPathLine(std::string &out, std::string_view path);
// "\t<client>(<options>)" of one entry.
void AppendEntry(std::string &out, const exportent &ent);

// The new content of one exports file: every entry whose path differs
// (ignoring case) from szTarget, and then the rules' line when they have
// rules. true; false when the file cannot be read (logged).
bool RewrittenContent(const char *szFile, const char *szTarget, const ZELKNFSRULES *pRules,
                      std::string &out);

// One exports file and the rules it gets for the path (nullptr: none).
struct FileRules {
    const char *file;
    const ZELKNFSRULES *rules;
};

// Rewrites each file for szTarget under the "exports" lock: every new file
// is written whole before any replaces its old one, and when a later
// replacement fails the files already replaced get their old content back.
// 0; -1.
int RewriteFiles(const std::vector<FileRules> &files, const char *szTarget);

// Moves the rules of szOld to szNew in "/etc/exports" and
// "/etc/exports_map", under the "exports" lock. Each file is brought to
// the new path on its own: one that still has rules of the old path moves
// its own, one that has none gets those of szFrom (the file the caller
// named), and one left with neither is not rewritten. So a move stopped
// between the two files is finished by the next, and temporary files a
// stopped writer left beside either are removed. 0; -1.
int MovePath(const char *szFrom, const char *szOld, const char *szNew);

}  // namespace zelk::nfs
