/*
 * Plays the LVM commands, dmsetup and umount with shell scripts whose state is text files in the
 * control folder, so a test can lay out volumes, run code against them and compare what is left.
 * On the LVM side setLvmState writes three tables, the scripts list or edit them, and lvmState
 * reads them back. The dmsetup side keeps each target as a block node under /dev/mapper with its
 * table in a file. Marker files ending in ".fail" or ".keep" steer the scripts; nothing here
 * removes them, so they go on affecting later calls.
 */
#include "testing/support/standins/lvm_tools.h"

#include <filesystem>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "testing/preload/control.h"

namespace ylib_testing {
namespace {

// The state, one record per line, fields apart by "|" (which no LVM name
// holds): groups "name|uuid|size|free|extent", physicals "path|group",
// logicals "group|name|uuid|size|physical".
const std::string kLvmDir = std::string(ZELK_STANDIN_DIR) + "/lvm";
// The dmsetup script gets this path pasted in. The shared LVM script instead spells its folder out
// as /run/standin/lvm, so kLvmDir has to name that same folder, or the tools would read other
// tables than setLvmState writes.
const std::string kDmDir = std::string(ZELK_STANDIN_DIR) + "/dmsetup";

// What the seven tools share, sourced by each: the option parse, the state
// look-ups, the field printer and the record filter.
const char kLvmToolsLib[] = R"SH(# LVM tool stand-ins: shared code.
__d=/run/standin/lvm
__fields= __sep=' ' __suffix=B __force=0 __targets=

__start() {
  __tool=$1; shift
  [ -e "$__d/$__tool.fail" ] && exit 5
  while [ $# -gt 0 ]; do
    case $1 in
      -o) __fields=$2; shift ;;
      --separator) __sep=$2; shift ;;
      --unit|--units) shift ;;
      --nosuffix) __suffix= ;;
      --noheading|--noheadings|-y) ;;
      -f) [ $__force -ge 1 ] || __force=1 ;;
      -ff) __force=2 ;;
      -*) echo "$__tool: unknown option $1" >&2; exit 3 ;;
      *) __targets="$__targets $1" ;;
    esac
    shift
  done
}

# Is the name (or /dev/ and the name) one of the targets, or none given?
__wanted() {
  [ -z "$__targets" ] && return 0
  for __t in $__targets; do
    if [ "$__t" = "$1" ] || [ "$__t" = "/dev/$1" ]; then return 0; fi
  done
  return 1
}

# The group's fields and its number of physical volumes; 1 when unknown.
__group() {
  set -- "${1#/dev/}"
  vg_uuid= vg_size= vg_free= vg_extent_size= pv_count=0 __gfound=1
  [ -n "$1" ] || return 1
  while IFS='|' read -r __gn __gu __gs __gf __ge; do
    if [ "$__gn" = "$1" ]; then
      vg_uuid=$__gu vg_size=$__gs vg_free=$__gf vg_extent_size=$__ge __gfound=0
    fi
  done < "$__d/groups"
  while IFS='|' read -r __gp __gg; do
    [ "$__gg" = "$1" ] && pv_count=$((pv_count + 1))
  done < "$__d/physicals"
  return $__gfound
}

__lv_known() {
  while IFS='|' read -r __kg __kn __kr; do
    [ "$__kg/$__kn" = "${1#/dev/}" ] && return 0
  done < "$__d/logicals"
  return 1
}

# The group of a listed physical volume in __pg; 1 when not listed.
__pv_known() {
  while IFS='|' read -r __pp __pg; do
    [ "$__pp" = "$1" ] && return 0
  done < "$__d/physicals"
  __pg=
  return 1
}

# One listing line of the -o fields, indented by two blanks.
__row() {
  __line= __rn=0 __oldifs=$IFS
  IFS=,
  for __f in $__fields; do
    case $__f in
      pv_name) __v=$pv ;;
      vg_name) __v=$vg ;;
      vg_uuid) __v=$vg_uuid ;;
      vg_size) __v=$vg_size ;;
      vg_free) __v=$vg_free ;;
      vg_extent_size) __v=$vg_extent_size ;;
      pv_count) __v=$pv_count ;;
      lv_name) __v=$lv ;;
      lv_uuid) __v=$lv_uuid ;;
      lv_size) __v=$lv_size ;;
      origin) __v= ;;
      *) echo "$__tool: unknown field $__f" >&2; exit 3 ;;
    esac
    case $__f in
      *_size|vg_free) [ -n "$__v" ] && __v=$__v$__suffix ;;
    esac
    if [ $__rn -eq 0 ]; then __line=$__v; else __line=$__line$__sep$__v; fi
    __rn=1
  done
  IFS=$__oldifs
  printf '  %s\n' "$__line"
}

# Drops the records of a state file that begin with the text and "|".
__drop() {
  : > "$__d/$1.new"
  while IFS= read -r __l; do
    case $__l in
      "$2|"*) ;;
      *) printf '%s\n' "$__l" >> "$__d/$1.new" ;;
    esac
  done < "$__d/$1"
  mv "$__d/$1.new" "$__d/$1"
}

__need_targets() {
  [ -n "$__targets" ] || { echo "$__tool: no target" >&2; exit 3; }
}

# Every target passes the check (a look-up above), or the tool fails as the
# real one does.
__all_known() {
  for __t in $__targets; do
    "$1" "$__t" || { echo "  $2 \"$__t\" not found" >&2; exit 5; }
  done
}

__vgs() {
  __start vgs "$@"
  __all_known __group "Volume group"
  while IFS='|' read -r vg __rest; do
    __wanted "$vg" || continue
    __group "$vg"
    case ,$__fields, in
      *,lv_*)
        while IFS='|' read -r __lg lv lv_uuid lv_size pv; do
          [ "$__lg" = "$vg" ] && __row
        done < "$__d/logicals" ;;
      *,pv_*)
        while IFS='|' read -r pv __pg; do
          [ "$__pg" = "$vg" ] && __row
        done < "$__d/physicals" ;;
      *) __row ;;
    esac
  done < "$__d/groups"
  exit 0
}

__pvs() {
  __start pvs "$@"
  __all_known __pv_known "Physical volume"
  while IFS='|' read -r pv vg; do
    __wanted "$pv" || continue
    __group "$vg"
    case ,$__fields, in
      *,lv_name,*)
        __any=0
        while IFS='|' read -r __lg lv lv_uuid lv_size __lp; do
          if [ "$__lp" = "$pv" ] && [ "$__lg" = "$vg" ]; then __row; __any=1; fi
        done < "$__d/logicals"
        lv= lv_uuid= lv_size=
        [ $__any -eq 1 ] || __row ;;
      *) __row ;;
    esac
  done < "$__d/physicals"
  exit 0
}

__lvs() {
  __start lvs "$@"
  __all_known __lv_known "Logical volume"
  while IFS='|' read -r vg lv lv_uuid lv_size pv; do
    __wanted "$vg/$lv" || continue
    __group "$vg"
    __row
  done < "$__d/logicals"
  exit 0
}

__lvm() {
  __start lvm "$@"
  [ "$__targets" = " pvscan" ] && exit 0
  echo "lvm: unknown command$__targets" >&2
  exit 3
}

__lvremove() {
  __start lvremove "$@"
  __need_targets
  __all_known __lv_known "Logical volume"
  [ -e "$__d/lvremove.keep" ] && exit 0
  for __t in $__targets; do
    __n=${__t#/dev/}
    __drop logicals "${__n%%/*}|${__n#*/}"
  done
  exit 0
}

__vgremove() {
  __start vgremove "$@"
  __need_targets
  __all_known __group "Volume group"
  for __t in $__targets; do
    __n=${__t#/dev/}
    # Without -f a group that still holds volumes stays.
    if [ $__force -eq 0 ]; then
      while IFS='|' read -r __lg __lrest; do
        if [ "$__lg" = "$__n" ]; then
          echo "  Volume group \"$__n\" still holds volumes" >&2
          exit 5
        fi
      done < "$__d/logicals"
    fi
  done
  [ -e "$__d/vgremove.keep" ] && exit 0
  for __t in $__targets; do
    __n=${__t#/dev/}
    __drop groups "$__n"
    __drop logicals "$__n"
    : > "$__d/physicals.new"
    while IFS='|' read -r __p __g; do
      [ "$__g" = "$__n" ] && __g=
      printf '%s|%s\n' "$__p" "$__g" >> "$__d/physicals.new"
    done < "$__d/physicals"
    mv "$__d/physicals.new" "$__d/physicals"
  done
  exit 0
}

__pvremove() {
  __start pvremove "$@"
  __need_targets
  __all_known __pv_known "Physical volume"
  for __t in $__targets; do
    __pv_known "$__t"
    # Only -ff takes a physical volume that a group still uses.
    if [ -n "$__pg" ] && [ $__force -lt 2 ]; then
      echo "  PV $__t belongs to Volume Group $__pg" >&2
      exit 5
    fi
  done
  [ -e "$__d/pvremove.keep" ] && exit 0
  for __t in $__targets; do
    __drop physicals "$__t"
  done
  exit 0
}
)SH";

// Splits a table into records and keeps empty fields: "/dev/sda5|" gives the path and an empty
// group, the form vgremove leaves behind. An empty file gives no records. The number of fields is
// not checked here; field() and number() cope with short records.
std::vector<std::vector<std::string>> stateRecords(const std::string &file)
{
    std::vector<std::vector<std::string>> records;
    std::istringstream in(readFile(kLvmDir + "/" + file));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t at = 0;
        while (true) {
            const std::size_t bar = line.find('|', at);
            fields.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        records.push_back(std::move(fields));
    }
    return records;
}

// A field past the record's end reads as empty instead of reaching outside the vector.
std::string field(const std::vector<std::string> &record, std::size_t i)
{
    return i < record.size() ? record[i] : std::string();
}

// An empty or absent field counts as 0, because std::stoull would throw on it. Text that does not
// begin with a number still throws.
std::uint64_t number(const std::vector<std::string> &record, std::size_t i)
{
    const std::string text = field(record, i);
    return text.empty() ? 0 : std::stoull(text);
}

// The scripts redirect their loops from all three tables, so each must exist even when empty.
// Tables already there are left alone, which lets every function below call this without losing
// state.
void ensureLvmDir()
{
    makeDir(kLvmDir);
    for (const char *file : {"groups", "physicals", "logicals"})
        if (!std::filesystem::exists(kLvmDir + "/" + file))
            writeFile(kLvmDir + "/" + file, "");
}

// Each program sources the shared script and calls "__" plus its own name there. __start sorts the
// options into variables, then the tool checks all its targets before it edits a table, so one
// unknown name exits 5 with nothing changed. An unknown option or field exits 3. Units are
// accepted but not converted: for the group "vg1|u1|1000|200|4", "vgs -o vg_name,vg_size
// --separator :" prints "  vg1:1000B", and with --nosuffix "  vg1:1000".
StandinProgram lvmTool(const std::string &tool)
{
    return StandinProgram("/sbin/" + tool, ". " + kLvmDir + "/tools.sh\n__" + tool + " \"$@\"\n");
}

} // namespace

// Replaces all three tables at once, so whatever is not in the given state is gone. A group vg1
// with uuid u1, size 1000, free 200 and extent 4 becomes "vg1|u1|1000|200|4". Nothing is checked
// across tables: a volume of an unlisted group is written as given. Fail and keep markers stay in
// force.
void setLvmState(const LvmState &state)
{
    ensureLvmDir();
    std::string groups, physicals, logicals;
    for (const LvmGroup &g : state.groups)
        groups += g.name + "|" + g.uuid + "|" + std::to_string(g.size) + "|" +
                  std::to_string(g.free) + "|" + std::to_string(g.extent) + "\n";
    for (const LvmPhysical &p : state.physicals)
        physicals += p.path + "|" + p.group + "\n";
    for (const LvmLogical &l : state.logicals)
        logicals += l.group + "|" + l.name + "|" + l.uuid + "|" + std::to_string(l.size) + "|" +
                    l.physical + "\n";
    writeFile(kLvmDir + "/groups", groups);
    writeFile(kLvmDir + "/physicals", physicals);
    writeFile(kLvmDir + "/logicals", logicals);
}

// Shows what the tools left behind. After "vgremove -f vg1" the group and its logical volumes are
// gone, while its physical volumes remain with an empty group. lvremove drops just the volume's
// record: the group's free size keeps the value it was set to, so a test must not expect it to
// grow.
LvmState lvmState()
{
    ensureLvmDir();
    LvmState state;
    for (const auto &r : stateRecords("groups"))
        state.groups.push_back({field(r, 0), field(r, 1), number(r, 2), number(r, 3), number(r, 4)});
    for (const auto &r : stateRecords("physicals"))
        state.physicals.push_back({field(r, 0), field(r, 1)});
    for (const auto &r : stateRecords("logicals"))
        state.logicals.push_back(
            {field(r, 0), field(r, 1), field(r, 2), number(r, 3), field(r, 4)});
    return state;
}

// __start looks for this file before it reads any option, so the tool exits 5 without output or
// change, whatever its arguments. Only the file's existence counts, hence the empty content.
void failLvmTool(const std::string &tool)
{
    ensureLvmDir();
    writeFile(kLvmDir + "/" + tool + ".fail", "");
}

// Makes a removal report success without doing it. lvremove, vgremove and pvremove look for the
// file after their checks, so an unknown target or a refused removal still fails; otherwise they
// exit 0 with the tables untouched. The listing tools do not look for it.
void keepLvmState(const std::string &tool)
{
    ensureLvmDir();
    writeFile(kLvmDir + "/" + tool + ".keep", "");
}

// The removals differ in how much force they ask for. lvremove needs none, vgremove without -f
// exits 5 while the group still has logical volumes, and pvremove wants -ff while the physical
// volume still names a group. Two separate -f count as one, not as -ff.
LvmStandins lvmStandins()
{
    ensureLvmDir();
    writeFile(kLvmDir + "/tools.sh", kLvmToolsLib);
    // Row counts depend on the fields asked for. vgs with an lv_ field prints one row per logical
    // volume, and so none for a group without any, whereas pvs with lv_name still prints one row,
    // with that field empty, for a physical volume that carries none.
    return {lvmTool("vgs"),      lvmTool("pvs"),      lvmTool("lvs"),     lvmTool("lvm"),
            lvmTool("lvremove"), lvmTool("vgremove"), lvmTool("pvremove")};
}

// create is handled ahead of the node check because it needs the node to be absent, while the
// other commands need it present. After create with table A and reload with table B, "table" still
// prints A; resume moves B into place and "table" prints B. The target must be the second
// argument, with or without "/dev/mapper/" in front, and a command the script does not know exits
// 1.
StandinProgram dmsetupStandin()
{
    // Both folders must exist before the script runs, since it redirects into one and makes nodes
    // in the other.
    makeDir("/dev/mapper");
    makeDir(kDmDir);
    // /dev/mapper holds the targets as block nodes, as the product sees them;
    // their live tables, a reloaded table waiting for resume and suspension
    // live in the control folder. "<command>.fail" there makes that command
    // fail (exit 1) without acting.
    return StandinProgram("/sbin/dmsetup",
                          "__ctl=" + kDmDir + "\n"
                          "[ -e \"$__ctl/$1.fail\" ] && exit 1\n"
                          "__name=${2#/dev/mapper/}\n"
                          "[ -n \"$__name\" ] || exit 1\n"
                          "__dev=/dev/mapper/$__name\n"
                          "case $1 in\n"
                          "create) [ -e \"$__dev\" ] && exit 1\n"
                          "    cat > \"$__ctl/$__name.table\" || exit 1\n"
                          "    exec mknod \"$__dev\" b 253 0 ;;\n"
                          "esac\n"
                          "[ -e \"$__dev\" ] || exit 1\n"
                          "case $1 in\n"
                          "reload) exec cat > \"$__ctl/$__name.inactive\" ;;\n"
                          "suspend) : > \"$__ctl/$__name.suspended\"; exit 0 ;;\n"
                          "resume) [ -e \"$__ctl/$__name.inactive\" ] &&\n"
                          "      mv \"$__ctl/$__name.inactive\" \"$__ctl/$__name.table\"\n"
                          "    rm -f \"$__ctl/$__name.suspended\"; exit 0 ;;\n"
                          "remove) rm -f \"$__dev\" \"$__ctl/$__name.table\" \"$__ctl/$__name.inactive\""
                          " \"$__ctl/$__name.suspended\"; exit 0 ;;\n"
                          "table) exec cat \"$__ctl/$__name.table\" ;;\n"
                          "esac\n"
                          "exit 1\n");
}

// The script tests for this file before it looks at the target name, so the command fails for
// every target. Making the folder here allows the call before dmsetupStandin().
void failDmsetup(const std::string &command)
{
    makeDir(kDmDir);
    writeFile(kDmDir + "/" + command + ".fail", "");
}

// True from a suspend until the resume or remove that deletes the marker. It takes the bare name,
// without "/dev/mapper/", and a target that does not exist reads as not suspended.
bool mapperSuspended(const std::string &name)
{
    return ::access((kDmDir + "/" + name + ".suspended").c_str(), F_OK) == 0;
}

// Leaves the same state as the script's create, without running it, so a test can begin with a
// target in place. If the node exists already, mknod fails and this throws before the old table is
// overwritten.
void addMapperTarget(const std::string &name, std::string_view table)
{
    makeDir("/dev/mapper");
    makeDir(kDmDir);
    const std::string node = "/dev/mapper/" + name;
    // The number 253:0 is the one the script's create uses. All targets share it, so they can be
    // told apart by name but not by device number.
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(253, 0)) != 0)
        throw FixtureError("mknod " + node + ": " + std::strerror(errno));
    writeFile(kDmDir + "/" + name + ".table", table);
}

// Tells three cases apart: nullopt without a node, an empty string for a node that has no table
// file, and otherwise the live table as stored. The node is checked first because a table file
// alone does not make a target: create writes the table before mknod, which may fail. A reloaded
// table does not show until resume.
std::optional<std::string> mapperTable(const std::string &name)
{
    const std::string path = "/dev/mapper/" + name;
    if (::access(path.c_str(), F_OK) != 0)
        return std::nullopt;
    const std::string table = kDmDir + "/" + name + ".table";
    return ::access(table.c_str(), F_OK) == 0 ? readFile(table) : std::string();
}

// Unmounts nothing and only picks an exit status: 32 for a listed mount point, 0 for others.
// Options must come singly before the point, so "-f -k /volume1" is accepted but "-fk /volume1"
// exits 1, as does a call without arguments. Points are compared as plain text: "/volume1/" does
// not match a listed "/volume1".
StandinProgram umountStandin(const std::vector<std::string> &failing)
{
    const std::string list = std::string(ZELK_STANDIN_DIR) + "/umount.failing";
    std::string text;
    for (const std::string &point : failing)
        text += point + "\n";
    // The script reads this list on each run and its path is fixed, so a later call with other
    // points replaces the list for a program installed earlier too. An empty list is still
    // written, because the script's loop reads from the file.
    writeFile(list, text);
    return StandinProgram("/bin/umount",
                          "while [ $# -gt 1 ]; do\n"
                          "  case $1 in -f|-k|-l) shift ;; *) exit 1 ;; esac\n"
                          "done\n"
                          "[ $# -eq 1 ] || exit 1\n"
                          "while IFS= read -r __point; do\n"
                          "  [ \"$__point\" = \"$1\" ] && exit 32\n"
                          "done < '" + list + "'\n"
                          "exit 0\n");
}

} // namespace ylib_testing
