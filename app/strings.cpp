/*
 * Looks up the program's user-visible texts by numeric id in per-language tables and fills in
 * their placeholders. Each language is a constexpr array of id and text pairs registered in
 * kLanguages. SelectLanguage points an atomic pointer at one table by locale prefix, and
 * LoadString searches that table first, then English, then Chinese. FormatText inserts its
 * arguments, in order, at %s and %d. StringIds and LanguageCodes report what the tables hold.
 */
#include "app/strings.h"

#include <algorithm>
#include <atomic>
#include <span>

namespace tabulon {
namespace {

// Ids need not be sorted or grouped within a table, as 1070 after 2209 shows. Lookup scans
// linearly, so the first entry of a repeated id wins.
struct StringEntry {
    int id;
    // Views onto string literals with static storage, so any returned view stays valid for the
    // whole run.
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
    {1070, u"正在准备数据...."},
    {1100, u"分配表有 %s 个扇区无法读取，其中的簇按空闲处理，碎片扫描会使用它们。"},

    // The command line.
    {3000, u"无法读取数据源“%s”"},
    {3001, u"数据源有 %s 字节；只读取它的前 %s 个扇区（2 TiB）"},
    {3002, u"未知的代码页“%s”"},
    {3003, u"加载“%s”时内存不足；之前找到的结果已保留"},
    {3004, u"无法读取“%s”的第一个扇区"},
    {3005, u"已停止；之前找到的结果已保留"},
    {3006, u"已立即停止"},
    {3010, u"找到了候选文件"},
    {3011, u"没有一串空闲块能把它的工作簿流接成完整的工作簿"},
    {3012, u"数据源没有 FAT 文件系统：请用 --block-size N（1-128）给出以扇区计的块大小"},
    {3013, u"无法读取数据源的空闲块"},
    {3014, u"已停止"},
    {3015, u"它的起始扇区不在块的边界上"},
    {3016, u"它的第一个块属于现存的文件或不含数据"},
    {3017, u"它的第一个块不是复合文档的开头"},
    {3018, u"在复合文档的预期位置没有工作簿流"},
    {3019, u"搜索时内存不足；之前找到的候选文件已保留"},
    {3020, u"没有扫描"},
    {3030, u"无法使用目标目录“%s”：%s"},
    {3031, u"目标目录“%s”在待恢复的设备“%s”上：保存到那里会覆盖其中仍然保留的已删除数据。请保存到另一个磁盘上，或者给出 --allow-same-device 仍然这样做"},
    {3032, u"无法创建目标目录“%s”：%s"},
    {3033, u"无法写入目标目录“%s”：%s"},
    {3040, u"保存时内存不足；已保存的文件是完整的"},
    {3041, u"没有完整保存：%s：%s"},
    {3042, u"保存的文件可能还没有写到设备上：%s"},
    {3043, u"已保存 %s 个文件到 %s"},
    {3044, u"已保存 %s 个文件到 %s"},
    {3045, u"已停止；停止之前找到的结果已保存"},
    {3046, u"保存时已停止；已保存的文件是完整的"},
    {3047, u"无法创建该目录%s；其中的 %s 个文件没有保存"},
    {3048, u"无法创建该目录%s；其中的 %s 个文件没有保存"},
    {3049, u"有扇区无法读取；文件保留了它们之前的所有扇区"},
    {3050, u"目标拒绝写入%s；没有留下文件"},
    {3051, u"无法创建文件%s"},
    {3052, u"无法打开数据源"},
    {3053, u"数据源在文件中途结束；文件保留了结束之前的部分"},
    {3054, u"没有保存"},
    {3055, u"：%s"},
    {3060, u"碎片扫描：%s"},
    {3061, u"碎片扫描：找到 %s 个候选文件，原文件 %s"},
    {3062, u"碎片扫描：找到 %s 个候选文件，原文件 %s"},
    {3063, u"碎片扫描：%s 个文件（共扫描已删除或按内容找到的文件 %s 个）得到了 %s 个候选文件"},
    {3064, u"碎片扫描：%s 个文件（共扫描已删除或按内容找到的文件 %s 个）得到了 %s 个候选文件"},
    {3070, u"没有编号为“%s”的节点（用 tabulon scan 查看编号）"},
    {3080, u"正在计算数据源的 SHA-256"},
    {3081, u"数据源无法读到结尾；报告中没有它的摘要"},
    {3082, u"无法把报告写入“%s”"},
    {3083, u"报告已写入 %s"},
    {3090, u"数据源：%s（%s 个扇区）"},
    {3091, u"文件系统：%s 卷，起始扇区 %s，簇大小 %s 个扇区，数据区从扇区 %s 开始"},
    {3092, u"文件系统：没有能按目录分析的 FAT 卷"},
    {3093, u"%s 个扇区（%s）"},
    {3094, u"起始扇区 %s"},
    {3095, u"已删除"},
    {3096, u"创建时间 %s"},
    {3097, u"修改时间 %s"},
    {3100, u"数据源：%s"},
    {3101, u"类型：%s"},
    {3102, u"卷"},
    {3103, u"磁盘"},
    {3104, u"镜像文件"},
    {3105, u"路径：%s"},
    {3106, u"总字节数：%s"},
    {3107, u"扇区数：%s"},
    {3108, u"每柱面扇区数：%s"},
    {3109, u"文件系统：%s"},
    {3110, u"未知"},
    {3111, u"扇区 0：无法读取"},
    {3112, u"扇区 0 的引导扇区：%s"},
    {3113, u"分区表：无（扇区 0 不以 55 AA 结尾）"},
    {3114, u"分区表："},
    {3115, u"%s：类型 0x%s 活动标志 0x%s 起始扇区 %s 扇区数 %s"},
    {3116, u"，引导扇区：%s"},
    {3117, u"无法读取"},
    {3121, u"没有能打开的 FAT 卷或磁盘"},
    {3122, u"有 %s 个设备无法打开：读取设备需要 root 权限或 disk 组成员身份"},
    {3123, u"有 %s 个设备无法打开：读取设备需要 root 权限或 disk 组成员身份"},
    {3130, u"无法在“%s”上找到可以加载的 FAT 卷"},
    {3140, u"未知的格式“%s”（请用 text、csv 或 json）"},
    {3141, u"无法读取“%s”：%s"},
    {3142, u"它是一个目录"},
    {3143, u"只预览前 %s 字节：“%s”共 %s 字节"},
    {3144, u"工作表 %s/%s：%s"},
    {3145, u"（无名称）"},
    {3146, u"（没有单元格）"},
    {3147, u"%s 有 %s 个工作表；没有第 %s 个工作表"},
    {3148, u"%s 有 %s 个工作表；没有第 %s 个工作表"},
    {3149, u"在 %s 中没有找到工作表"},
    {3150, u"没有可导出的内容：“%s”的预览中没有单元格文本"},
    {3151, u"“%s”已存在；给出 --force 替换它，或者选择另一个路径"},
    {3152, u"“%s”是一个目录；请给出新文件的路径"},
    {3153, u"“%s”是设备、管道或套接字，不是文件；导出只写入文件"},
    {3154, u"“%s”是正在读取的数据源；请选择另一个路径"},
    {3155, u"“%s”在待恢复的设备上：写入那里会覆盖其中仍然保留的已删除数据。请选择另一个磁盘，或者给出 --allow-same-device"},
    {3156, u"无法写入“%s”：%s；那里没有任何改变"},
    {3157, u"无法读取“%s”"},
    {3160, u"结果树中没有节点“%s”（数据源“%s”；用 tabulon scan 查看）"},
    {3161, u"节点“%s”不是有数据的文件"},
    {3162, u"节点“%s”是碎片扫描的结果，不能再次扫描"},
    {3163, u"找到 %s 个候选文件（原文件 %s，节点 %s），在 %s 中"},
    {3164, u"找到 %s 个候选文件（原文件 %s，节点 %s），在 %s 中"},
    {3165, u"%s 字节"},
    {3170, u"“%s”不是数据源“%s”中的文件（用 tabulon scan 查看）"},
    {3171, u"%s 个扇区（共 %s 个，属于“%s”）无法读取，按零读出"},
    {3180, u"无法加载记录顺序表：%s（错误 %s）"},
    {3181, u"程序中没有它"},
    {3182, u"它的资源不含数据"},
    {3183, u"它的数据已损坏"},
    {3190, u"“%s”不是本程序的语言：请用 en（英文）或 zh（中文）"},
    {3191, u"最多只能给出一个数据源"},
    {3192, u"--node 需要一个数据源"},
    {3193, u"分区表：无（第 0 扇区是卷的引导扇区）"},
    {3194, u"分区表：无（四个表项都是空的）"},
    {3195, u"节点“%s”（数据源“%s”）是目录，不是文件"},
    {3196, u"第 0 扇区：无（数据源不到一个扇区）"},
    {3197, u"什么也没有找到：“%s”只有 %s 字节，不到一个扇区"},
    {3198, u"什么也没有找到：数据源上没有工作簿"},
    {3199, u"请给出一个命令：%s"},
    {3200, u"未知的命令“%s”；可用的命令有：%s"},
    {3201, u"运行“tabulon --help”查看更多信息。"},
    {3202, u"“%s”是磁盘映像或卷，不是工作簿文件：请用 --node ID 指定其中的一个文件（用 tabulon scan 查看）"},
    {3203, u"“%s”是负数：请给出步数，0 表示不限"},
    {3300, u"%s MiB/秒"},
    {3301, u"%s 个/秒"},
    {3302, u"剩余 %s"},
    {3303, u"已用 %s"},
    {3304, u"正在处理"},
};

// The English texts, written for an English reader; the fallback for a language that lacks a text.
constexpr StringEntry kEnglish[] = {
    {101, u"&About Tabulon..."},
    {112, u"Please choose a data source"},
    {132, u"Root folder"},
    {133, u"Lost folders"},
    {134, u"Found by content"},
    {135, u"Choose a folder to save the data in. It must be on another disk or partition:\r\ndata cannot be saved onto the partition being recovered."},
    {136, u"Rebuilt from fragments"},
    {137, u"Loading the root folder..."},
    {138, u"Scanning for lost files..."},
    {141, u"Local disks"},
    {142, u"Image files"},
    {144, u"Name: %s\nSize: %s"},
    {145, u"Created: "},
    {146, u"Modified: "},
    {148, u"Please set the block size for the scan"},
    {149, u"Data have been loaded; it is best to save them before you quit.\r\nQuit without saving the data?"},
    {150, u"Insert a USB stick, or open a disk image file, to recover from it."},
    {151, u"Restoring the original file names where possible. If this takes too long, press \"Stop\"..."},
    {152, u"Fragment scanning suits USB sticks; a large hard disk takes a very long time to scan.\nIt is best not used on large hard disks."},
    {153, u"The folder could not be created.\r\n%s"},
    {154, u"Saving [%s]"},

    {1000, u"Tabulon"},
    {1001, u"Tabulon Spreadsheet Recovery V%s"},
    {1002, u"Save"},
    {1003, u"Data"},
    {1004, u"Settings"},
    {1005, u"Help"},
    {1006, u"Stop"},
    {1007, u"Scan for file fragments"},
    {1008, u"Source: %s"},
    {1009, u"Size: %s"},
    {1010, u"Volume type: %s"},
    {1011, u"Block size: %s"},
    {1012, u"Files listed: %s"},
    {1013, u"(none chosen)"},
    {1014, u"No file system found"},
    {1015, u"Choose Data"},
    {1016, u"Open Disk Image File"},
    {1017, u"OK"},
    {1018, u"Cancel"},
    {1019, u"Choose a disk to recover from"},
    {1020, u"Disk Image File(*.img *.dsk *.hex)"},
    {1021, u"All Files(*)"},
    {1022, u"Devices that could not be opened: %s. Reading devices needs root or membership of the disk group."},
    {1023, u"Settings"},
    {1024, u"Block size"},
    {1025, u"Read the USB stick into memory to scan faster"},
    {1026, u"Scan files by their folder structure"},
    {1027, u"Code page of short file names"},
    {1028, u"OK"},
    {1029, u"Help"},
    {1030, u"About Tabulon"},
    {1031, u"Tabulon V%s\n\nRecovers Excel workbooks (.xls) from FAT volumes, disks and disk image files.\nThe source is only ever read, never written."},
    {1032, u"Excel Files (*.xls)"},
    {1033, u"Save File"},
    {1034, u"Choose a Folder to Save In"},
    {1035, u"Save Results"},
    {1036, u"Files saved whole: %s\nSaved in:\n%s"},
    {1037, u"These files were not saved whole:"},
    {1038, u"Some sectors could not be read or written; the file holds only the part written"},
    {1039, u"The file could not be created"},
    {1040, u"The data source could not be opened"},
    {1041, u"Saving stopped; the files written are whole."},
    {1042, u"Data cannot be saved onto the device being recovered:\n%s\nWriting there would overwrite the deleted data you are recovering. Please choose a folder on another disk."},
    {1043, u"File saved as:\n%s"},
    {1044, u"The file was not saved whole:\n%s\n%s"},
    {1045, u"Scanning file contents... %d found"},
    {1046, u"Candidate files found: %s, placed in the folder \"%s\"."},
    {1047, u"No free blocks were found that join into a complete workbook."},
    {1048, u"No block size is set, so the scan did not run."},
    {1049, u"The free blocks of the data source cannot be read."},
    {1050, u"The scan was stopped."},
    {1051, u"This file's first sector is not on a block boundary, so it cannot be scanned."},
    {1052, u"This file's first block belongs to an existing file or holds no data, so it cannot be scanned."},
    {1053, u"This file's first block does not begin a compound document, so it cannot be scanned."},
    {1054, u"No workbook stream was found where the compound document should hold it."},
    {1055, u"Only files with data can be scanned; results of fragment scanning cannot be scanned again."},
    {1056, u"The data source cannot be opened:\n%s\nReading devices needs root or membership of the disk group."},
    {1057, u"The first sector of the data source cannot be read."},
    {1058, u"This volume has no FAT file system, so there are no folders to analyse."},
    {1059, u"The data source cannot be opened for analysis."},
    {1060, u"Data have been loaded and not all of them are saved.\nLoad a new data source without saving them?"},
    {1061, u"Stopping..."},
    {1062, u"Starting..."},
    {1063, u"Notice"},
    {1064, u"The data source has no node %s"},
    {1065, u"Some files were not saved whole; the results stay marked as unsaved."},
    {1066, u"The target disk refused the data (full, read-only or removed); no file was left"},
    {1067, u"The data source ends inside the file; only the part before the end was saved"},
    {1068, u"Memory ran out and the load stopped; the results found before are kept."},
    {1069, u"Memory ran out and the fragment scan stopped."},
    // Preview panel.
    {2201, u"Save Preview"},
    {2202, u"The preview could not be saved."},
    {2203, u"The preview has no cell text to export."},
    {2204, u"Excel Files (*.xls)"},
    {2205, u"\"%s\" already exists.\nDo you want to replace it?"},
    {2206, u"%s (chart)"},
    {2207, u"Find:"},
    {2208, u"\"%s\" was not found."},
    {2209, u"%s: "},
    {1070, u"Preparing data..."},
    {1100, u"%s sectors of the allocation table cannot be read; their clusters count as free, and fragment scanning uses them."},

    // The command line.
    {3000, u"cannot open source '%s' for reading"},
    {3001, u"the source holds %s bytes; only its first %s sectors (2 TiB) are read"},
    {3002, u"unknown code page '%s'"},
    {3003, u"memory ran out while loading '%s'; the results found so far are kept"},
    {3004, u"the first sector of '%s' cannot be read"},
    {3005, u"stopped; the results found so far are kept"},
    {3006, u"stopped at once"},
    {3010, u"candidates found"},
    {3011, u"no sequence of free blocks continues its workbook stream to a complete workbook"},
    {3012, u"the source has no FAT file system: give the block size in sectors with --block-size N (1-128)"},
    {3013, u"the free blocks of the source cannot be read"},
    {3014, u"stopped"},
    {3015, u"its first sector does not begin a block"},
    {3016, u"its first block belongs to a live file or holds no data"},
    {3017, u"its first block does not begin a compound document"},
    {3018, u"no workbook stream where a compound document puts it"},
    {3019, u"memory ran out during the search; candidates found before are kept"},
    {3020, u"not scanned"},
    {3030, u"cannot use the target folder '%s': %s"},
    {3031, u"the target folder '%s' is on '%s', the device being recovered: saving there would overwrite the deleted data it still holds. Save onto another disk, or give --allow-same-device to do it anyway"},
    {3032, u"cannot create the target folder '%s': %s"},
    {3033, u"cannot write into the target folder '%s': %s"},
    {3040, u"memory ran out while saving; the files saved so far are whole"},
    {3041, u"not saved whole: %s: %s"},
    {3042, u"the saved files may not be on the device: %s"},
    {3043, u"saved %s file to %s"},
    {3044, u"saved %s files to %s"},
    {3045, u"stopped; what was found before the stop is saved"},
    {3046, u"stopped while saving; the files saved so far are whole"},
    {3047, u"the folder could not be created%s; %s file in it not saved"},
    {3048, u"the folder could not be created%s; %s files in it not saved"},
    {3049, u"some sectors could not be read; the file keeps every sector before them"},
    {3050, u"the target refused the data%s; nothing was kept"},
    {3051, u"the file could not be created%s"},
    {3052, u"the source could not be opened"},
    {3053, u"the source ends inside the file; it keeps what lies before the end"},
    {3054, u"not saved"},
    {3055, u": %s"},
    {3060, u"fragment scan: %s"},
    {3061, u"fragments: %s candidate for %s"},
    {3062, u"fragments: %s candidates for %s"},
    {3063, u"fragment scan: %s of %s deleted or content-found files gave %s candidate"},
    {3064, u"fragment scan: %s of %s deleted or content-found files gave %s candidates"},
    {3070, u"no node with id '%s' (run 'tabulon scan' to see the ids)"},
    {3080, u"computing the source's SHA-256"},
    {3081, u"the source could not be read to its end; the report has no digest of it"},
    {3082, u"the report could not be written into '%s'"},
    {3083, u"report written to %s"},
    {3090, u"source: %s (%s sectors)"},
    {3091, u"file system: %s volume at sector %s, cluster %s sectors, data from sector %s"},
    {3092, u"file system: no FAT volume analysed through its directories"},
    {3093, u"%s sectors (%s)"},
    {3094, u"at sector %s"},
    {3095, u"deleted"},
    {3096, u"created %s"},
    {3097, u"modified %s"},
    {3100, u"source: %s"},
    {3101, u"kind: %s"},
    {3102, u"volume"},
    {3103, u"disk"},
    {3104, u"image"},
    {3105, u"path: %s"},
    {3106, u"total bytes: %s"},
    {3107, u"sectors: %s"},
    {3108, u"sectors per cylinder: %s"},
    {3109, u"file system: %s"},
    {3110, u"unknown"},
    {3111, u"sector 0: unreadable"},
    {3112, u"sector 0 boot sector: %s"},
    {3113, u"partition table: none (sector 0 does not end in 55 AA)"},
    {3114, u"partition table:"},
    {3115, u"%s: type 0x%s boot 0x%s first sector %s sectors %s"},
    {3116, u", boot sector: %s"},
    {3117, u"unreadable"},
    {3121, u"no FAT volume or disk could be opened"},
    {3122, u"%s device could not be opened: reading devices needs root or membership of the 'disk' group"},
    {3123, u"%s devices could not be opened: reading devices needs root or membership of the 'disk' group"},
    {3130, u"no FAT volume could be mounted on '%s'"},
    {3140, u"unknown format '%s' (use text, csv or json)"},
    {3141, u"cannot read '%s': %s"},
    {3142, u"it is a folder"},
    {3143, u"previewing the first %s bytes of '%s' (%s bytes)"},
    {3144, u"sheet %s of %s: %s"},
    {3145, u"(unnamed)"},
    {3146, u"(no cells)"},
    {3147, u"%s has %s sheet; there is no sheet %s"},
    {3148, u"%s has %s sheets; there is no sheet %s"},
    {3149, u"no sheets found in %s"},
    {3150, u"nothing to export: the preview of '%s' shows no cell text"},
    {3151, u"'%s' exists; give --force to replace it, or choose another path"},
    {3152, u"'%s' is a folder; give the path of the new file"},
    {3153, u"'%s' is a device, pipe or socket, not a file; export writes only files"},
    {3154, u"'%s' is the source being read; choose another path"},
    {3155, u"'%s' is on the device being recovered: writing there would overwrite the deleted data it still holds. Choose another disk, or give --allow-same-device"},
    {3156, u"cannot write '%s': %s; nothing was changed there"},
    {3157, u"cannot read '%s'"},
    {3160, u"no node '%s' in '%s' (see tabulon scan for the ids)"},
    {3161, u"node '%s' is not a file with data"},
    {3162, u"node '%s' is a result of fragment scanning and cannot be scanned again"},
    {3163, u"%s candidate for %s (%s) in %s"},
    {3164, u"%s candidates for %s (%s) in %s"},
    {3165, u"%s bytes"},
    {3170, u"'%s' names no file of '%s' (see tabulon scan)"},
    {3171, u"%s of %s sectors of '%s' could not be read and read as zeros"},
    {3180, u"the record succession table cannot be loaded: %s (error %s)"},
    {3181, u"it is missing from the program"},
    {3182, u"its resource holds no data"},
    {3183, u"its data are damaged"},
    {3190, u"'%s' is not a language of this program: use en (English) or zh (Chinese)"},
    {3191, u"give at most one SOURCE"},
    {3192, u"--node needs a SOURCE"},
    {3193, u"partition table: none (sector 0 is the volume's boot sector)"},
    {3194, u"partition table: none (all four entries are empty)"},
    {3195, u"node '%s' of '%s' is a folder, not a file"},
    {3196, u"sector 0: none (the source holds less than one sector)"},
    {3197, u"nothing found: '%s' holds %s bytes, less than one sector"},
    {3198, u"nothing found: no workbook on the source"},
    {3199, u"give a command: %s"},
    {3200, u"unknown command '%s'; the commands are: %s"},
    {3201, u"Run 'tabulon --help' for more information."},
    {3202, u"'%s' is a disk image or volume, not a workbook file: give a file on it with --node ID (see tabulon scan)"},
    {3203, u"'%s' is negative: give a number of steps, 0 for no limit"},
    {3300, u"%s MiB/s"},
    {3301, u"%s/s"},
    {3302, u"%s left"},
    {3303, u"%s elapsed"},
    {3304, u"working"},
};

struct LanguageTable {
    // SelectLanguage compares this against the start of a locale name, while LoadString(id,
    // language) requires an exact match.
    std::string_view code;  // the first letters of a locale name that choose it
    std::span<const StringEntry> entries;
};

// Adding a language: one more entry table above and one line here.
constexpr LanguageTable kLanguages[] = {
    {"zh", kChinese},
    {"en", kEnglish},
};
// These refer to positions in kLanguages, so reordering that array changes the start-up language
// and the fallback.
constexpr const LanguageTable& kOwnTable = kLanguages[0];
constexpr const LanguageTable& kFallbackTable = kLanguages[1];

// Chosen at start-up; workers read it while they run.
std::atomic<const LanguageTable*> current {&kOwnTable};

// Returns an empty view when the id is missing, which callers cannot tell apart from an entry
// whose text is empty.
std::u16string_view Find(const LanguageTable& table, int id) {
    auto found = std::find_if(table.entries.begin(), table.entries.end(), [id](const StringEntry& entry) { return entry.id == id; });
    return found == table.entries.end() ? std::u16string_view() : found->text;
}

}  // namespace

// Tries the selected table, then English, then Chinese, and returns the first non-empty text.
// Example: with zh selected, an id found only in the English table gives the English text. An id
// absent everywhere gives an empty view. When the selected table is English or Chinese it is
// searched twice, which costs time only.
std::u16string_view LoadString(int id) {
    // current is loaded once per call, so a language change made concurrently applies from the
    // next call.
    for (const LanguageTable* table : {current.load(), &kFallbackTable, &kOwnTable}) {
        std::u16string_view text = Find(*table, id);
        if (!text.empty()) return text;
    }
    return {};
}

// Looks up one named language with no fallback. An unknown code or a missing id gives an empty
// view.
std::u16string_view LoadString(int id, std::string_view language) {
    for (const LanguageTable& table : kLanguages)
        if (table.code == language) return Find(table, id);
    return {};
}

// Gathers ids from every table, then sorts and removes duplicates, so 101, present in both tables,
// appears once.
std::vector<int> StringIds() {
    std::vector<int> ids;
    for (const LanguageTable& table : kLanguages)
        for (const StringEntry& entry : table.entries) ids.push_back(entry.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Returned in kLanguages order, which puts zh before en.
std::vector<std::string_view> LanguageCodes() {
    std::vector<std::string_view> codes;
    for (const LanguageTable& table : kLanguages) codes.push_back(table.code);
    return codes;
}

// Matches a locale whose first letters equal a table's code, trying tables in kLanguages order.
// "zh_CN.UTF-8" selects zh and "en_GB" selects en. "C", "fr_FR" and "z" match nothing, so the
// function returns false and leaves the current language unchanged.
bool SelectLanguage(std::string_view locale) {
    for (const LanguageTable& table : kLanguages) {
        if (locale.substr(0, table.code.size()) == table.code) {
            // Workers reading concurrently see either the old or the new pointer, and both point
            // to static tables.
            current.store(&table);
            return true;
        }
    }
    return false;
}

std::string_view CurrentLanguage() { return current.load()->code; }

// Wraps the list in a span. The argument views only need to last for the call, because their text
// is copied into the result.
std::u16string FormatText(std::u16string_view format, std::initializer_list<std::u16string_view> args) {
    return FormatText(format, std::span<const std::u16string_view>(args.begin(), args.size()));
}

// Scans the format once. "%%" becomes "%", and each %s or %d takes the next argument in order;
// both expect text, so numbers must be formatted beforehand. Arguments left over are ignored.
// Example: u"%s of %s%%" with {u"3", u"5"} gives u"3 of 5%".
std::u16string FormatText(std::u16string_view format, std::span<const std::u16string_view> args) {
    std::u16string out;
    // Only an initial capacity; longer results grow the string as needed.
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // The bound check keeps a trailing '%' from reading past the end, and that '%' is copied
        // as it stands.
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            // Once the arguments run out, the placeholder falls through and is copied literally.
            // For example, u"Saving [%s]" with no arguments comes back unchanged.
            if ((format[i + 1] == u's' || format[i + 1] == u'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        // Ordinary characters, and % sequences other than %%, %s and %d, are copied one unit at a
        // time.
        out += format[i];
    }
    return out;
}

}  // namespace tabulon
