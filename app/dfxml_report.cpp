/*
 * Builds a DFXML document with pugixml from a RecoveryReport: metadata, a creator element
 * (program, build tools, run environment), the source with an optional volume, then one fileobject
 * per recovered file with its byte runs and digests. Every text value passes through XmlText
 * before it is stored. WriteReportFile then saves the text under a name that no existing file in
 * the folder has.
 */
#include "app/dfxml_report.h"

#include <fcntl.h>
#include <nettle/version.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <pugixml.hpp>
#include <sstream>

#include "app/utf_text.h"

namespace tabulon {
namespace {

constexpr char kDfxmlNamespace[] = "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
constexpr char kDublinCoreNamespace[] = "http://purl.org/dc/elements/1.1/";
// Written as the version attribute of the root dfxml element.
constexpr char kDfxmlVersion[] = "1.1.0";

// Valid UTF-8 without the characters that XML 1.0 forbids even as references; names on a disk may
// hold any of them.
std::string XmlText(const std::string& text) {
    // The text goes through UTF-16 so each unit can be checked. Surrogate units are left alone, so
    // pairs survive the round trip.
    std::u16string wide = FromUtf8(text);
    for (char16_t& unit : wide) {
        // Keeps tab, LF and CR but replaces the other C0 controls and the noncharacters U+FFFE and
        // U+FFFF. A name holding byte 0x01 comes out with U+FFFD in its place.
        const bool forbidden = (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') || unit == 0xFFFE || unit == 0xFFFF;
        if (forbidden) unit = 0xFFFD;
    }
    return ToUtf8(wide);
}

pugi::xml_node AddText(pugi::xml_node parent, const char* name, const std::string& value) {
    pugi::xml_node node = parent.append_child(name);
    node.text().set(XmlText(value).c_str());
    return node;
}

pugi::xml_node AddNumber(pugi::xml_node parent, const char* name, unsigned long long value) {
    pugi::xml_node node = parent.append_child(name);
    // pugixml writes the value as decimal text.
    node.text().set(value);
    return node;
}

void AddCreator(pugi::xml_node dfxml, const RecoveryReport& report) {
    pugi::xml_node creator = dfxml.append_child("creator");
    // Fixed at "1.0", independent of report.version, which goes in the version child element.
    creator.append_attribute("version") = "1.0";
    AddText(creator, "program", report.program);
    AddText(creator, "version", report.version);
    pugi::xml_node build = creator.append_child("build_environment");
#ifdef __VERSION__
#ifdef __clang__
    // The compiler element is written only when __VERSION__ is defined.
    AddText(build, "compiler", std::string("clang ") + __clang_version__);
#else
    AddText(build, "compiler", std::string("GCC ") + __VERSION__);
#endif
#endif
    pugi::xml_node pugixml = build.append_child("library");
    pugixml.append_attribute("name") = "pugixml";
    // Split as value / 1000 and (value % 1000) / 10: a value of 1140 gives "1.14".
    pugixml.append_attribute("version") =
        (std::to_string(PUGIXML_VERSION / 1000) + "." + std::to_string(PUGIXML_VERSION % 1000 / 10)).c_str();
    pugi::xml_node nettle = build.append_child("library");
    nettle.append_attribute("name") = "nettle";
    nettle.append_attribute("version") =
        (std::to_string(NETTLE_VERSION_MAJOR) + "." + std::to_string(NETTLE_VERSION_MINOR)).c_str();

    pugi::xml_node execution = creator.append_child("execution_environment");
    struct utsname system {};
    // If uname fails, the system fields are left out, but the rest of execution_environment is
    // still written.
    if (uname(&system) == 0) {
        AddText(execution, "os_sysname", system.sysname);
        AddText(execution, "os_release", system.release);
        AddText(execution, "os_version", system.version);
        AddText(execution, "host", system.nodename);
        AddText(execution, "arch", system.machine);
    }
    AddText(execution, "command_line", report.commandLine);
    AddNumber(execution, "uid", getuid());
    AddText(execution, "start_time", UtcTimeText(report.startTime));
    // The tabulon: prefix resolves to kTabulonDfxmlNamespace, which is declared on the root
    // element.
    AddText(execution, "tabulon:end_time", UtcTimeText(report.endTime));
    AddText(execution, "tabulon:target_folder", report.targetFolder);
}

void AddSource(pugi::xml_node dfxml, const RecoveryReport& report) {
    pugi::xml_node source = dfxml.append_child("source");
    AddText(source, "image_filename", report.sourcePath);
    AddNumber(source, "sectorsize", 512);
    AddNumber(source, "image_size", report.sourceSize);
    // The source hash is written only when one was computed.
    if (!report.sourceSha256.empty()) AddText(source, "hashdigest", report.sourceSha256).append_attribute("type") = "sha256";
    // No volume element is written unless a FAT volume was found.
    if (!report.fatFound) return;
    pugi::xml_node volume = dfxml.append_child("volume");
    // The offset attribute is always written; the partition_offset element appears only for a
    // non-zero offset.
    volume.append_attribute("offset") = static_cast<unsigned long long>(report.partitionOffset);
    if (report.partitionOffset > 0) AddNumber(volume, "partition_offset", report.partitionOffset);
    AddNumber(volume, "sector_size", 512);
    if (report.blockSize > 0) AddNumber(volume, "block_size", report.blockSize);
    AddText(volume, "ftype_str", report.fileSystem);
}

void AddFile(pugi::xml_node dfxml, const RecoveredFile& file) {
    pugi::xml_node object = dfxml.append_child("fileobject");
    // DFXML's file name is the name on the volume; where that is unknown, the name the tree gave it.
    AddText(object, "filename", file.originalPath.empty() ? file.name : file.originalPath);
    AddText(object, "name_type", "r");
    AddNumber(object, "filesize", file.size);
    // Maps the kind to DFXML's allocation flag: Live is alloc, Deleted and Rebuilt are unalloc,
    // Lost is orphan, and ContentFound gets no flag.
    switch (file.kind) {
        case RecoveredKind::Live: AddNumber(object, "alloc", 1); break;
        case RecoveredKind::Deleted:
        case RecoveredKind::Rebuilt: AddNumber(object, "unalloc", 1); break;
        case RecoveredKind::Lost: AddNumber(object, "orphan", 1); break;
        case RecoveredKind::ContentFound: break;
    }
    if (!file.modified.empty()) AddText(object, "mtime", file.modified).append_attribute("prec") = 2;
    if (!file.created.empty()) AddText(object, "crtime", file.created);
    pugi::xml_node runs = object.append_child("byte_runs");
    for (const ByteRun& run : file.runs) {
        pugi::xml_node node = runs.append_child("byte_run");
        node.append_attribute("file_offset") = static_cast<unsigned long long>(run.fileOffset);
        node.append_attribute("img_offset") = static_cast<unsigned long long>(run.imageOffset);
        node.append_attribute("len") = static_cast<unsigned long long>(run.length);
    }
    // The MD5 is written only alongside a SHA-256, and both are keyed on the SHA-256 being
    // present.
    if (!file.digests.sha256.empty()) {
        AddText(object, "hashdigest", file.digests.sha256).append_attribute("type") = "sha256";
        AddText(object, "hashdigest", file.digests.md5).append_attribute("type") = "md5";
    }
    AddText(object, "tabulon:saved_path", file.savedPath);
    AddText(object, "tabulon:category", RecoveredKindName(file.kind));
    AddText(object, "tabulon:node_id", file.nodeId);
    AddNumber(object, "tabulon:saved_whole", file.whole ? 1 : 0);
}

// Loops because write may take only part of the text. EINTR is retried, and a zero or negative
// result counts as failure.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string DfxmlText(const RecoveryReport& report) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node dfxml = document.append_child("dfxml");
    dfxml.append_attribute("xmlns") = kDfxmlNamespace;
    dfxml.append_attribute("xmlns:dc") = kDublinCoreNamespace;
    dfxml.append_attribute("xmlns:tabulon") = kTabulonDfxmlNamespace;
    dfxml.append_attribute("version") = kDfxmlVersion;
    AddText(dfxml.append_child("metadata"), "dc:type", "Recovery Report");
    AddCreator(dfxml, report);
    AddSource(dfxml, report);
    for (const RecoveredFile& file : report.files) AddFile(dfxml, file);
    std::ostringstream out;
    // Indented by two spaces and encoded as UTF-8, after the declaration node added above.
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

std::string WriteReportFile(const std::string& folder, const std::string& text) {
    // Tries report.xml, then report_1.xml up to report_100000.xml. O_EXCL makes open fail on an
    // existing name, which moves on to the next number. Any other open error gives up at once.
    for (unsigned number = 0; number <= 100000; ++number) {
        std::string path = folder + (number == 0 ? "/report.xml" : "/report_" + std::to_string(number) + ".xml");
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        const bool written = WriteAll(fd, text);
        // A short write or a failed close removes the file, so no truncated report stays under
        // that name.
        if (close(fd) != 0 || !written) {
            unlink(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}

}  // namespace tabulon
