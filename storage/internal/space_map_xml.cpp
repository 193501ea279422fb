/*
 * Turns space records into the text of the map, and holds the file access around it. MapTextWriter
 * walks spaces, groups, arrays and members and appends lines to one string; attribute values pass
 * through AppendAttributeValue, where libxml2 does the escaping. A value that cannot be XML marks
 * the whole build as failed, so a broken map does not reach the caller. The other functions decide
 * whether a folder may be relied on, open maps for reading and replace a file's content.
 */
#include "storage/internal/space_map_xml.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "zelk_disk.h"
#include "zelk_fs_progress.h"
#include "zelk_smart.h"

namespace ylib::spacemap {

namespace {

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Room the serial and firmware readers ask for.
constexpr int kSerialRoom = 21;
constexpr int kFirmwareRoom = 9;

struct XmlDocRelease {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
struct XmlBufferRelease {
    void operator()(xmlBuffer *buf) const { xmlBufferFree(buf); }
};

// The encoder writes bytes of 0x80 and above as they are only for a
// document that names its encoding; without one it would turn them into
// character references.
std::unique_ptr<xmlDoc, XmlDocRelease> Utf8Document()
{
    std::unique_ptr<xmlDoc, XmlDocRelease> doc(xmlNewDoc(BAD_CAST "1.0"));
    // Duplicated with libxml2's own allocator because xmlFreeDoc frees the encoding with the
    // document.
    if (doc)
        doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
    if (doc && doc->encoding == nullptr)
        doc.reset();
    return doc;
}

// One attribute: its name and its value as text.
using MapAttribute = std::pair<const char *, std::string>;

// Takes the text up to its NUL or the whole field when there is none, so a full field is not read
// past its end.
std::string MapFieldText(const char *field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}
// sizeof needs the array itself: given a pointer, the macro would cut the text at the pointer's
// size.
#define SPACE_MAP_FIELD(f) MapFieldText((f), sizeof(f))

// Builds one map text. Elements are written top down, with the depth passed along as the number of
// tabs. The output and the failure mark are shared by the methods and are not reset on failure, so
// a writer serves a single Build.
class MapTextWriter {
public:
    explicit MapTextWriter(MapMode mode) : mode_(mode) {}

    bool Build(const SPACE_INFO *spaces, std::string &text)
    {
        out_ = kXmlDeclaration;
        out_ += "<spaces>\n";
        // A failed value does not interrupt the space being written; the loop stops before the
        // next one.
        for (const SPACE_INFO *space = spaces; space != nullptr && ok_; space = space->next)
            Space(*space);
        out_ += "</spaces>\n";
        // The caller's text is replaced only when the whole map was built, and keeps its old
        // content otherwise.
        if (ok_)
            text = std::move(out_);
        return ok_;
    }

private:
    void Indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

    void Line(int depth, const char *line)
    {
        Indent(depth);
        out_ += line;
        out_ += '\n';
    }

    // "<name a="v" b="v">", or with a blank before ">" as the space
    // element has it.
    void Open(int depth, const char *name, std::initializer_list<MapAttribute> attributes,
              bool blankBeforeEnd = false)
    {
        Indent(depth);
        out_ += '<';
        out_ += name;
        for (const MapAttribute &a : attributes) {
            out_ += ' ';
            out_ += a.first;
            out_ += "=\"";
            // On failure the element is still finished, so the error shows only in ok_. The log
            // names the element and the attribute but not the value.
            if (!AppendAttributeValue(out_, a.second)) {
                YLOG_ERR("%s %s: value cannot be written as XML", name, a.first);
                ok_ = false;
            }
            out_ += '"';
        }
        out_ += blankBeforeEnd ? " >\n" : ">\n";
    }

    void Close(int depth, const char *name)
    {
        Indent(depth);
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }

    // A status outside the list gives an empty word, and the attribute is still written.
    static const char *StatusWord(int status)
    {
        switch (status) {
        case ZELK_RAID_DISK_IN_SYNC:
            return "normal";
        case ZELK_RAID_DISK_FAULTY:
            return "failed";
        case ZELK_RAID_DISK_ERROR:
            return "crashed";
        case ZELK_RAID_DISK_REBUILDING:
            return "rebuilding";
        case ZELK_RAID_DISK_SPARE:
            return "spare";
        default:
            return "";
        }
    }

    // A text read from the drive itself that cannot be XML is written
    // empty, as an unreadable one is: a drive's odd bytes must not stop
    // every later history copy.
    static std::string DriveText(const char *text, const char *what, const char *disk)
    {
        // The encoding is only a trial and probe is thrown away. The raw text is returned because
        // Open encodes it again; returning the encoded form would escape it twice.
        std::string probe;
        if (AppendAttributeValue(probe, text))
            return text;
        YLOG_ERR("%s of %s cannot be written as XML", what, disk);
        return std::string();
    }

    // Asks the drive itself for model, serial and partition layout, so it can be slow and can
    // fail. Whatever is missing is written as an empty text or version 0, while the status, path
    // and slot come from the array's record.
    void Disk(int depth, const RAID_DISK &member)
    {
        std::string model, serial;
        int version = 0;
        DISK_INFO *info = nullptr;
        if (ZELKDiskInfoGet(member.szDevPath, &info) == 1 && info != nullptr) {
            model = DriveText(info->szModel, "model", info->szDevPath);
            // The firmware text is read along with the serial but does not go into the map.
            char firmware[kFirmwareRoom] = {};
            char serialText[kSerialRoom] = {};
            if (SmartFirmAndSerialRead(info->szDevPath, firmware, sizeof firmware, serialText,
                                       sizeof serialText) == 0)
                serial = DriveText(serialText, "serial", info->szDevPath);
            else
                YLOG_ERR("SmartFirmAndSerialRead failed");
            ZELKPartitionCheckLayout(info->szDevPath, 1, &version);
            ZELKDiskInfoFree(info);
        } else {
            // The member is still listed, with what is known of it.
            YLOG_ERR("failed to get disk info: [%s]", member.szDevPath);
        }
        Open(depth, "disk",
             {{"status", StatusWord(member.status)},
              {"dev_path", SPACE_MAP_FIELD(member.szDevPath)},
              {"model", model},
              {"serial", serial},
              {"partition_version", std::to_string(version)},
              {"slot", std::to_string(member.slot)}});
        Close(depth, "disk");
    }

    // In history mode the array also lists its member disks. Other modes leave the list out and so
    // send no requests to the drives.
    void Raid(int depth, const RAID_INFO &raid)
    {
        char level[32] = {};
        SpaceRaidLevelText(&raid, level, sizeof level);
        Open(depth, "raid",
             {{"path", SPACE_MAP_FIELD(raid.szDevPath)},
              {"uuid", SPACE_MAP_FIELD(raid.szUUID)},
              {"level", level},
              {"version", std::to_string(raid.sbMajor) + "." + std::to_string(raid.sbMinor)}});
        if (mode_ == MapMode::kHistory) {
            Line(depth + 1, "<disks>");
            for (const RAID_DISK *m = raid.pMembers; m != nullptr; m = m->next)
                Disk(depth + 2, *m);
            Line(depth + 1, "</disks>");
        }
        Close(depth, "raid");
    }

    // With a volume group, the arrays sit inside the group's element, one after the other. Without
    // one, only the first array of the list is written, straight below the device element. A space
    // with neither leaves the device element empty.
    void Device(const SPACE_INFO &space)
    {
        Line(2, "<device>");
        if (const LVM_VG_INFO *vg = space.pVG) {
            Open(3, "lvm",
                 {{"path", SPACE_MAP_FIELD(vg->szVGPath)},
                  {"uuid", SPACE_MAP_FIELD(vg->szVGUUID)},
                  {"designed_pv_counts", std::to_string(vg->designedPVCount)},
                  {"status", vg->status != 0 ? "normal" : "crashed"},
                  {"total_size", std::to_string(vg->totalSize)},
                  {"free_size", std::to_string(vg->freeSize)},
                  {"pe_size", std::to_string(vg->extentSize)}});
            Line(4, "<raids>");
            for (const RAID_INFO_LIST *node = space.pRaidList; node != nullptr; node = node->next)
                if (node->pRaid != nullptr)
                    Raid(5, *node->pRaid);
            Line(4, "</raids>");
            Close(3, "lvm");
        } else if (space.pRaidList != nullptr && space.pRaidList->pRaid != nullptr) {
            Raid(3, *space.pRaidList->pRaid);
        }
        Line(2, "</device>");
    }

    // The group's logical volumes of one type, in their wrapper element
    // (written also when it stays empty).
    void LogicalVolumes(const SPACE_INFO &space, int lvType, const char *element,
                        const char *wrapperOpen, const char *wrapperClose)
    {
        Line(3, wrapperOpen);
        for (const LVM_LV_INFO *lv = space.pVG != nullptr ? space.pVG->pLVs : nullptr;
             lv != nullptr; lv = lv->next) {
            // Volumes of the other type are left to the second call, which writes them in their
            // own wrapper.
            if (lv->type != lvType)
                continue;
            Open(4, element,
                 {{"path", SPACE_MAP_FIELD(lv->szReference)},
                  {"dev_path", SPACE_MAP_FIELD(lv->szLVPath)}});
            Close(4, element);
        }
        Line(3, wrapperClose);
    }

    // One kind of what the space serves: a volume or an iSCSI target, alone
    // or, for a group's logical volumes, in its wrapper.
    void Served(const SPACE_INFO &space, int ownType, int lvType, const char *element,
                const char *wrapperOpen, const char *wrapperClose)
    {
        switch (space.type) {
        case ZELK_SPACE_TYPE_VOLUME:
        case ZELK_SPACE_TYPE_ISCSI:
            // Applies to spaces with a group as well: a volume space on a group gets no wrapper
            // for iSCSI targets.
            if (space.type != ownType)
                return;
            if (space.pVG == nullptr) {
                Open(3, element,
                     {{"path", SPACE_MAP_FIELD(space.szReference)},
                      {"dev_path", SPACE_MAP_FIELD(space.szPath)}});
                Close(3, element);
                return;
            }
            break;
        case ZELK_SPACE_TYPE_POOL:
            break;
        case ZELK_SPACE_TYPE_SSD_CACHE:
        // Cache and unused spaces serve nothing, so their reference element stays empty.
        case ZELK_SPACE_TYPE_UNUSED:
            return;
        default:
            // An unknown type is logged but does not fail the build. As both calls come through
            // here, it is logged twice per space.
            YLOG_ERR("unknown space type: %d", space.type);
            return;
        }
        LogicalVolumes(space, lvType, element, wrapperOpen, wrapperClose);
    }

    void Space(const SPACE_INFO &space)
    {
        Open(1, "space",
             {{"path", SPACE_MAP_FIELD(space.szPath)},
              {"reference", SPACE_MAP_FIELD(space.szReference)}},
             true);
        Device(space);
        Line(2, "<reference>");
        Served(space, ZELK_SPACE_TYPE_VOLUME, ZELK_LVM_LV_VOLUME, "volume", "<volumes>",
               "</volumes>");
        Served(space, ZELK_SPACE_TYPE_ISCSI, ZELK_LVM_LV_ISCSI, "iscsitrg", "<iscsitrgs>",
               "</iscsitrgs>");
        Line(2, "</reference>");
        Close(1, "space");
    }

    MapMode mode_;
    std::string out_;
    bool ok_ = true;
};

}  // namespace

#undef SPACE_MAP_FIELD

// Appends the value in its escaped form, without the surrounding quotes. All tests come before the
// append, so out is unchanged when false is returned.
bool AppendAttributeValue(std::string &out, std::string_view value)
{
    // XML 1.0 has no form for the other control characters, not even as a
    // character reference.
    for (const char c : value) {
        // The cast keeps bytes of 0x80 and above from comparing as negative where char is signed;
        // those are left to the UTF-8 test.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            return false;
    }
    // The view need not end in a NUL, so it is copied for libxml2. A NUL inside it was refused by
    // the loop, so c_str() gives the whole value.
    const std::string text(value);
    if (xmlCheckUTF8(BAD_CAST text.c_str()) == 0)
        return false;
    // An empty value adds nothing and needs neither document nor buffer.
    if (text.empty())
        return true;
    auto doc = Utf8Document();
    std::unique_ptr<xmlBuffer, XmlBufferRelease> buf(xmlBufferCreate());
    if (!doc || !buf)
        return false;
    // A double quote, an ampersand or an opening angle bracket comes out as its entity, and tabs
    // and line breaks as character references. The value therefore cannot end its attribute, and
    // its white space survives the parser's normalisation.
    xmlAttrSerializeTxtContent(buf.get(), doc.get(), nullptr, BAD_CAST text.c_str());
    const xmlChar *encoded = xmlBufferContent(buf.get());
    if (encoded == nullptr)
        return false;
    out.append(reinterpret_cast<const char *>(encoded),
               static_cast<std::size_t>(xmlBufferLength(buf.get())));
    return true;
}

// Uses a fresh writer for each call, so a failed build leaves no trace in the next one.
bool BuildMapText(const SPACE_INFO *spaces, MapMode mode, std::string &text)
{
    return MapTextWriter(mode).Build(spaces, text);
}

// The descriptor from EnsureOwnFolder serves only as the sign of success and is closed before this
// returns.
int MakeFolderWithMode(const char *path, mode_t mode)
{
    return shared::EnsureOwnFolder(path, mode).Valid() ? 0 : -1;
}

// The folder is judged through an open descriptor, so the attributes tested belong to the very
// folder that was opened. With O_NOFOLLOW a symbolic link in its place fails the open, and a
// missing folder gives false too.
bool SpaceFolderIsOurs()
{
    UniqueFd fd(open(ZELK_SPACE_TMP_DIR, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    return fd.Valid() && fstat(fd.Get(), &st) == 0 && PrivateFolder(st);
}

// Chooses the way of opening by where the path lies. Outside a shared folder a plain open is
// enough; inside one the file goes through OpenOwn, and for the space folder the folder itself is
// tested first. A failure is an invalid descriptor.
UniqueFd OpenForReading(const char *path)
{
    if (!InSharedFolder(path))
        return UniqueFd(open(path, O_RDONLY | O_CLOEXEC));
    // The slash at the end keeps a neighbour whose name merely begins with the folder's name from
    // matching.
    constexpr std::string_view kSpaceFolder = ZELK_SPACE_TMP_DIR "/";
    if (std::string_view(path).substr(0, kSpaceFolder.size()) == kSpaceFolder &&
        !SpaceFolderIsOurs()) {
        YLOG_ERR("%s is not a folder of root's closed to others; %s not read.",
                 ZELK_SPACE_TMP_DIR, path);
        // The caller sees the same error as for a map that does not exist. It is set after the log
        // line, since logging may change errno.
        errno = ENOENT;
        return {};
    }
    return shared::OpenOwn(path, O_RDONLY);
}

// The new content belongs to the effective user and group of the process. The specific code from
// ReplaceFileContent goes only to the log, and the caller sees 0 or -1.
int ReplaceWithText(const char *target, std::string_view text, mode_t mode)
{
    const int rc = ReplaceFileContent(target, text, geteuid(), getegid(), mode);
    if (rc != 0) {
        YLOG_ERR("Failed to write %s (0x%04X), errno=%m", target, static_cast<unsigned>(rc));
        return -1;
    }
    return 0;
}

}  // namespace ylib::spacemap
