#include "app/strings.h"

#include <algorithm>
#include <span>

namespace tabulon {
namespace {

struct StringEntry {
    int id;
    std::u16string_view text;
};

// The program's own texts.
constexpr StringEntry kChinese[] = {
    {101, u"关于 Tabulon(&A)..."},
    {112, u"请设置数据源"},
    {132, u"根目录"},
    {133, u"丢失的目录"},
    {134, u"原始的文件"},
    {135, u"请选择一目录来保存数据,该目录必须在别的硬盘分区上.\r\n不能将数据导出到待恢复的分区上."},
    {136, u"碎片扫描的文件"},
    {137, u"正在加载根目录...."},
    {138, u"正在扫描丢失的文件...."},
    {141, u"本地磁盘"},
    {142, u"镜像文件"},
    {144, u"名称： %s\n长度： %s"},
    {145, u"创建时间："},
    {146, u"修改时间："},
    {148, u"请设置扫描的块大小"},
    {149, u"数据已经加载过，建议先保存数据再退出。\r\n您确认不保存数据而直接退出？"},
    {150, u"请插入U盘，或者打开镜像文件来恢复！"},
    {151, u"正在尽量还原出原始文件名，若该过程太长，请按“停止”按钮...."},
    {152, u"碎片扫描的功能对U盘比较实用，大的硬盘将需要非常长的时间来扫描。\n不建议您使用这项功能来扫描大硬盘。"},
    {153, u"创建目录失败！\r\n%s"},
    {154, u"正在保存 [%s]"},

    {1000, u"Tabulon"},
    {1001, u"Tabulon 电子表格恢复 V%s"},
    {1002, u"保存"},
    {1003, u"数据"},
    {1004, u"设置"},
    {1005, u"帮助"},
    {1006, u"停止"},
    {1007, u"扫描文件碎片内容"},
    {1008, u"数据源：%s"},
    {1009, u"大小：%s"},
    {1010, u"卷类型：%s"},
    {1011, u"块大小：%s"},
    {1012, u"列出的文件：%s"},
    {1013, u"（未选择）"},
    {1014, u"未找到文件系统"},
    {1015, u"选择数据"},
    {1016, u"打开磁盘镜像文件"},
    {1017, u"确认"},
    {1018, u"取消"},
    {1019, u"请选择一个盘来恢复"},
    {1020, u"Disk Image File(*.img *.dsk *.hex)"},
    {1021, u"All Files(*)"},
    {1022, u"有 %s 个设备无法打开：读取设备需要 root 权限或 disk 组成员身份。"},
    {1023, u"参数设置"},
    {1024, u"块大小"},
    {1025, u"将U盘读入内存以加快扫描速度"},
    {1026, u"按目录结构扫描文件"},
    {1027, u"短文件名代码页"},
    {1028, u"确定"},
    {1029, u"帮助"},
    {1030, u"关于 Tabulon"},
    {1031, u"Tabulon V%s\n\n从 FAT 卷、磁盘和镜像文件中恢复 Excel 工作簿（.xls）。\n数据源只被读取，从不写入。"},
    {1032, u"Excel Files (*.xls)"},
    {1033, u"保存文件"},
    {1034, u"选择保存目录"},
    {1035, u"保存结果"},
    {1036, u"已完整保存 %s 个文件到：\n%s"},
    {1037, u"以下文件没有完整保存："},
    {1038, u"部分扇区无法读取或写入，文件只含已写入的部分"},
    {1039, u"无法创建文件"},
    {1040, u"无法打开数据源"},
    {1041, u"保存已停止；已写入的文件是完整的。"},
    {1042, u"不能将数据保存到待恢复的设备上：\n%s\n写入会覆盖正要恢复的已删除数据。请选择另一个磁盘上的目录。"},
    {1043, u"文件已保存为：\n%s"},
    {1044, u"文件没有完整保存：\n%s\n%s"},
    {1045, u"正在扫描文件内容.... 找到 %d 个"},
    {1046, u"找到 %s 个候选文件，已放在“%s”目录下。"},
    {1047, u"没有找到能接成完整工作簿的空闲块。"},
    {1048, u"没有设置块大小，扫描没有进行。"},
    {1049, u"无法读取数据源的空闲块。"},
    {1050, u"扫描已停止。"},
    {1051, u"该文件的起始扇区不在块的边界上，无法扫描。"},
    {1052, u"该文件的第一个块属于现存的文件或不含数据，无法扫描。"},
    {1053, u"该文件的第一个块不是复合文档的开头，无法扫描。"},
    {1054, u"在复合文档的预期位置没有找到工作簿流。"},
    {1055, u"只能扫描有数据的文件，碎片扫描的结果不能再次扫描。"},
    {1056, u"无法打开数据源：\n%s\n读取设备需要 root 权限或 disk 组成员身份。"},
    {1057, u"无法读取数据源的第一个扇区。"},
    {1058, u"该卷不是 FAT 文件系统，没有可分析的目录。"},
    {1059, u"无法打开数据源进行分析。"},
    {1060, u"数据已经加载过，还没有全部保存。\n您确认不保存数据而加载新的数据源？"},
    {1061, u"正在停止...."},
    {1062, u"正在启动...."},
    {1063, u"提示"},
    {1064, u"数据源中没有节点 %s"},
    {1065, u"有文件没有完整保存，结果仍然标为未保存。"},
    {1066, u"目标磁盘拒绝写入（已满、只读或已移除），没有留下文件"},
    {1067, u"数据源在文件中途结束，只保存了结束之前的部分"},
    {1068, u"内存不足，加载已停止；之前找到的结果已保留。"},
    {1069, u"内存不足，碎片扫描已停止。"},
    // Preview panel.
    {2201, u"保存预览"},
    {2202, u"保存预览过程中出现错误！"},
    {2203, u"预览中没有可导出的单元格文本。"},
    {2204, u"Excel Files (*.xls)"},
    {2205, u"“%s”已存在。\n要替换它吗？"},
    {2206, u"%s（图表）"},
    {2207, u"查找："},
    {2208, u"找不到“%s”。"},
    {2209, u"%s："},
    {1100, u"分配表有 %s 个扇区无法读取，其中的簇按空闲处理，碎片扫描会使用它们。"},
};

struct LanguageTable {
    std::string_view code;  // the first letters of a locale name that choose it
    std::span<const StringEntry> entries;
};

// Adding a language: one more entry table above and one line here.
constexpr LanguageTable kLanguages[] = {
    {"zh", kChinese},
};

const LanguageTable* current = &kLanguages[0];

std::u16string_view Find(const LanguageTable& table, int id) {
    auto found = std::find_if(table.entries.begin(), table.entries.end(), [id](const StringEntry& entry) { return entry.id == id; });
    return found == table.entries.end() ? std::u16string_view() : found->text;
}

}  // namespace

std::u16string_view LoadString(int id) {
    std::u16string_view text = Find(*current, id);
    return text.empty() && current != &kLanguages[0] ? Find(kLanguages[0], id) : text;
}

bool SelectLanguage(std::string_view locale) {
    for (const LanguageTable& table : kLanguages) {
        if (locale.substr(0, table.code.size()) == table.code) {
            current = &table;
            return true;
        }
    }
    return false;
}

std::string_view CurrentLanguage() { return current->code; }

std::u16string FormatText(std::u16string_view format, std::initializer_list<std::u16string_view> args) {
    return FormatText(format, std::span<const std::u16string_view>(args.begin(), args.size()));
}

std::u16string FormatText(std::u16string_view format, std::span<const std::u16string_view> args) {
    std::u16string out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if ((format[i + 1] == u's' || format[i + 1] == u'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace tabulon
