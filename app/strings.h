#pragma once
// The program's user-visible texts, keyed by their string numbers. Every message, title, caption and
// status line shown by a front end comes from here. Texts with a number of their own keep it; the
// others have ids from 1000 on. The Chinese texts are the program's own; another language is one more
// table in strings.cpp (a data change), chosen with SelectLanguage.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tabulon {

namespace StringId {
constexpr int AboutMenu = 101;            // "关于 Tabulon(&A)..."
constexpr int SetDataSource = 112;        // "请设置数据源"
constexpr int RootCategory = 132;         // "根目录"
constexpr int LostCategory = 133;         // "丢失的目录"
constexpr int OriginalCategory = 134;     // "原始的文件"
constexpr int ChooseSaveFolder = 135;
constexpr int FragmentCategory = 136;     // "碎片扫描的文件"
constexpr int LoadingRoot = 137;          // "正在加载根目录...."
constexpr int ScanningLost = 138;         // "正在扫描丢失的文件...."
constexpr int LocalDisk = 141;
constexpr int ImageFile = 142;
constexpr int FileInfo = 144;             // "名称： %s\n长度： %s"
constexpr int CreatedLabel = 145;         // "创建时间："
constexpr int ModifiedLabel = 146;        // "修改时间："
constexpr int SetBlockSize = 148;
constexpr int ConfirmExit = 149;
constexpr int InsertStick = 150;
constexpr int RestoringNames = 151;
constexpr int FragmentScanAdvice = 152;
constexpr int CreateFolderFailed = 153;   // "创建目录失败！\r\n%s"
constexpr int Saving = 154;               // "正在保存 [%s]"

// Captions and messages of the desktop program.
constexpr int ProductName = 1000;
constexpr int WindowTitle = 1001;         // "%s" is the version
constexpr int SaveButton = 1002;
constexpr int DataButton = 1003;
constexpr int SettingsButton = 1004;
constexpr int HelpButton = 1005;
constexpr int StopButton = 1006;
constexpr int FragmentScanMenu = 1007;    // "扫描文件碎片内容"
constexpr int SourceCaption = 1008;
constexpr int SizeCaption = 1009;
constexpr int VolumeKindCaption = 1010;
constexpr int BlockSizeStatus = 1011;
constexpr int FilesListedCaption = 1012;
constexpr int NoSourceYet = 1013;
constexpr int NoFileSystem = 1014;
constexpr int DataDialogTitle = 1015;     // "选择数据"
constexpr int OpenImageButton = 1016;
constexpr int ConfirmButton = 1017;       // "确认"
constexpr int CancelButton = 1018;        // "取消"
constexpr int ChooseDiskPrompt = 1019;
constexpr int ImageFileFilter = 1020;
constexpr int AllFilesFilter = 1021;
constexpr int DevicesNeedRoot = 1022;     // "%s" devices
constexpr int SettingsTitle = 1023;       // "参数设置"
constexpr int BlockSizeCaption = 1024;    // "块大小"
constexpr int LoadIntoMemoryCaption = 1025;
constexpr int ScanByDirectoryCaption = 1026;
constexpr int CodePageCaption = 1027;
constexpr int OkButton = 1028;            // "确定"
constexpr int HelpTitle = 1029;           // "帮助"
constexpr int AboutTitle = 1030;
constexpr int AboutText = 1031;           // "%s" is the version
constexpr int ExcelFileFilter = 1032;
constexpr int SaveFileTitle = 1033;
constexpr int SaveFolderTitle = 1034;
constexpr int SaveSummaryTitle = 1035;
constexpr int SavedCount = 1036;          // count, folder
constexpr int NotSavedWhole = 1037;
constexpr int SaveIncomplete = 1038;
constexpr int SaveNotCreated = 1039;
constexpr int SaveSourceUnreadable = 1040;
constexpr int SaveStopped = 1041;
constexpr int SaveOntoSource = 1042;      // the chosen folder
constexpr int SavedFileAs = 1043;         // the path written
constexpr int SaveFileFailed = 1044;      // path, reason
constexpr int ScanningFragments = 1045;   // "正在扫描文件内容.... 找到 %d 个"
constexpr int FragmentFound = 1046;       // count, folder name
constexpr int FragmentNoCandidates = 1047;
constexpr int FragmentNoBlockSize = 1048;
constexpr int FragmentNoBlocks = 1049;
constexpr int FragmentStopped = 1050;
constexpr int FragmentNotOnBlockGrid = 1051;
constexpr int FragmentFirstBlockInUse = 1052;
constexpr int FragmentNoCompoundDocument = 1053;
constexpr int FragmentNoWorkbookStream = 1054;
constexpr int FragmentNotScannable = 1055;
constexpr int SourceUnopenable = 1056;    // the source name
constexpr int SectorZeroUnreadable = 1057;
constexpr int NotFatVolume = 1058;
constexpr int AnalysisUnavailable = 1059;
constexpr int ConfirmDiscard = 1060;
constexpr int Stopping = 1061;
constexpr int Starting = 1062;
constexpr int NoticeTitle = 1063;
constexpr int NodeNotFound = 1064;        // the id
constexpr int SaveFailedUnsaved = 1065;
// Preview panel.
constexpr int SavePreviewButton = 2201;         // "保存预览"
constexpr int SavePreviewFailed = 2202;    // "保存预览过程中出现错误！"
constexpr int NothingToExport = 2203;
constexpr int ExcelFilesFilter = 2204;     // "Excel Files (*.xls)"
constexpr int ReplaceExistingFile = 2205;  // "%s" names the file
constexpr int ChartSheetTab = 2206;        // "%s" names the sheet
constexpr int FindInSheet = 2207;
constexpr int TextNotFound = 2208;         // "%s" is the text looked for
constexpr int PreviewCellLabel = 2209;     // "%s" names the cell ("B7")
constexpr int SaveWriteFailed = 1066;       // the target refused the bytes; no file is left
constexpr int SaveCutAtSourceEnd = 1067;    // the source ends inside the file
constexpr int LoadOutOfMemory = 1068;
constexpr int FragmentOutOfMemory = 1069;
constexpr int UnreadableTableSectors = 1100;  // sectors of the allocation table read as zeros (free)
}  // namespace StringId

// The text of a string number in the selected language (Chinese when that language lacks it); empty
// for a number that no table holds.
std::u16string_view LoadString(int id);

// Chooses the table for a locale or language name ("zh_CN.UTF-8", "zh", ...); false, keeping the
// current one, when no table matches.
bool SelectLanguage(std::string_view locale);
// The code of the table in use ("zh").
std::string_view CurrentLanguage();

// Replaces each "%s" or "%d" of `format`, in order, by the next argument; "%%" gives "%". Surplus
// placeholders stay as they are.
std::u16string FormatText(std::u16string_view format, std::initializer_list<std::u16string_view> args);
std::u16string FormatText(std::u16string_view format, std::span<const std::u16string_view> args);

}  // namespace tabulon
