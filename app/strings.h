#pragma once
// The program's user-visible texts, keyed by their string numbers. Every message, title, caption and
// status line shown by a front end comes from here. Texts with a number of their own keep it; the
// desktop program's others have ids from 1000 on, the command line's from 3000 on. The Chinese texts
// are the program's own, the English ones stand beside them and are the fallback; another language is
// one more table in strings.cpp (a data change). SelectLanguage chooses the table (see
// app/language_choice.h for the rule the front ends follow).

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
constexpr int PreparingData = 1070;          // "正在准备数据...."
constexpr int UnreadableTableSectors = 1100;  // sectors of the allocation table read as zeros (free)

// The command line's own messages. Texts that name a count come in pairs, one and many, for English.
constexpr int CannotOpenSource = 3000;      // the source
constexpr int SourceSizeClamped = 3001;     // bytes, sectors read
constexpr int UnknownCodePage = 3002;
constexpr int LoadRanOutOfMemory = 3003;    // the source
constexpr int SectorZeroUnreadableIn = 3004;  // the source
constexpr int StoppedResultsKept = 3005;
constexpr int StoppedAtOnce = 3006;
constexpr int FragmentCandidatesFound = 3010;
constexpr int FragmentNoSequence = 3011;
constexpr int FragmentGiveBlockSize = 3012;
constexpr int FragmentBlocksUnreadable = 3013;
constexpr int FragmentScanStopped = 3014;
constexpr int FragmentOffBlockGrid = 3015;
constexpr int FragmentFirstBlockTaken = 3016;
constexpr int FragmentNotCompound = 3017;
constexpr int FragmentNoStream = 3018;
constexpr int FragmentSearchOutOfMemory = 3019;
constexpr int FragmentNotScanned = 3020;
constexpr int TargetUnusable = 3030;        // folder, reason
constexpr int TargetOnSourceDevice = 3031;  // folder, source
constexpr int TargetNotCreated = 3032;      // folder, reason
constexpr int TargetNotWritable = 3033;     // folder, reason
constexpr int SaveRanOutOfMemory = 3040;
constexpr int NotSavedWholeLine = 3041;     // path, reason
constexpr int SavedFilesNotSynced = 3042;   // reason
constexpr int SavedOneFileTo = 3043;        // count, folder
constexpr int SavedFilesTo = 3044;          // count, folder
constexpr int StoppedFoundSaved = 3045;
constexpr int StoppedWhileSaving = 3046;
constexpr int FolderNotCreatedOne = 3047;   // reason suffix, count
constexpr int FolderNotCreatedMany = 3048;  // reason suffix, count
constexpr int ProblemIncomplete = 3049;
constexpr int ProblemWriteFailed = 3050;    // reason suffix
constexpr int ProblemNotCreated = 3051;     // reason suffix
constexpr int ProblemSourceUnreadable = 3052;
constexpr int ProblemCutAtSourceEnd = 3053;
constexpr int ProblemNotSaved = 3054;
constexpr int ReasonSuffix = 3055;          // the reason, appended to a text
constexpr int FragmentScanSays = 3060;      // the outcome
constexpr int FragmentsOneCandidate = 3061;   // count, file name
constexpr int FragmentsCandidates = 3062;     // count, file name
constexpr int FragmentSummaryOne = 3063;      // files with candidates, files scanned, candidates
constexpr int FragmentSummaryMany = 3064;     // files with candidates, files scanned, candidates
constexpr int NoNodeWithId = 3070;          // the id
constexpr int HashingSource = 3080;
constexpr int SourceNotHashed = 3081;
constexpr int ReportNotWritten = 3082;      // the folder
constexpr int ReportWritten = 3083;         // the path
constexpr int TreeSourceLine = 3090;        // source, sectors
constexpr int TreeFileSystemLine = 3091;    // kind, volume start, cluster sectors, data start
constexpr int TreeNoFileSystem = 3092;
constexpr int TreeFileSectors = 3093;       // sectors, size
constexpr int TreeAtSector = 3094;          // sector
constexpr int TreeDeleted = 3095;
constexpr int TreeCreated = 3096;           // time
constexpr int TreeModified = 3097;          // time
constexpr int InfoSource = 3100;
constexpr int InfoKind = 3101;
constexpr int KindVolume = 3102;
constexpr int KindDisk = 3103;
constexpr int KindImage = 3104;
constexpr int InfoPath = 3105;
constexpr int InfoTotalBytes = 3106;
constexpr int InfoSectors = 3107;
constexpr int InfoSectorsPerCylinder = 3108;
constexpr int InfoFileSystem = 3109;
constexpr int UnknownText = 3110;
constexpr int InfoSectorZeroUnreadable = 3111;
constexpr int InfoBootSector = 3112;
constexpr int InfoNoPartitionTable = 3113;
constexpr int InfoPartitionTable = 3114;
constexpr int InfoPartition = 3115;         // number, type, boot flag, first sector, sectors
constexpr int InfoPartitionBoot = 3116;     // the boot-sector kind
constexpr int UnreadableText = 3117;
constexpr int NoSourcesOpenable = 3121;
constexpr int DeviceRefused = 3122;         // count
constexpr int DevicesRefused = 3123;        // count
constexpr int NoFatVolumeOn = 3130;         // the source
constexpr int UnknownPreviewFormat = 3140;
constexpr int CannotReadFileBecause = 3141;  // path, reason
constexpr int ItIsAFolder = 3142;
constexpr int PreviewingHead = 3143;        // bytes read, path, file size
constexpr int SheetHeading = 3144;          // number, count, name
constexpr int UnnamedSheet = 3145;
constexpr int NoCells = 3146;
constexpr int NoSuchSheetOfOne = 3147;      // label, sheet count, sheet asked for
constexpr int NoSuchSheetOfMany = 3148;     // label, sheet count, sheet asked for
constexpr int NoSheetsFound = 3149;         // label
constexpr int ExportNothing = 3150;
constexpr int ExportTargetExists = 3151;
constexpr int ExportTargetIsFolder = 3152;
constexpr int ExportTargetNotAFile = 3153;
constexpr int ExportTargetIsSource = 3154;
constexpr int ExportTargetOnSource = 3155;
constexpr int ExportWriteFailed = 3156;     // path, reason
constexpr int CannotReadFile = 3157;        // path
constexpr int NoNodeInTree = 3160;          // id, source
constexpr int NodeNotFileWithData = 3161;
constexpr int NodeIsFragmentResult = 3162;
constexpr int OneCandidateInFolder = 3163;  // count, file name, file id, folder name
constexpr int CandidatesInFolder = 3164;    // count, file name, file id, folder name
constexpr int ByteCount = 3165;             // bytes
constexpr int NodeNamesNoFile = 3170;       // id, source
constexpr int SectorsReadAsZeros = 3171;    // unreadable, sectors, id
constexpr int SuccessionTableNotLoaded = 3180;  // reason, code
constexpr int SuccessionTableMissing = 3181;
constexpr int SuccessionTableEmpty = 3182;
constexpr int SuccessionTableDamaged = 3183;
constexpr int LanguageRefused = 3190;       // the value given
constexpr int AtMostOneSource = 3191;
constexpr int NodeNeedsSource = 3192;
constexpr int NoPartitionTableBootSector = 3193;
constexpr int NoPartitionTableEmpty = 3194;
constexpr int NodeIsFolder = 3195;          // id, source
constexpr int SectorZeroNone = 3196;
constexpr int NothingFoundTooSmall = 3197;  // source, bytes
constexpr int NothingFoundNoWorkbook = 3198;
constexpr int GiveACommand = 3199;          // the commands
constexpr int UnknownCommand = 3200;        // the word, the commands
constexpr int RunHelpForMore = 3201;
constexpr int DiskNotWorkbook = 3202;       // the source
constexpr int StepsNegative = 3203;         // the value
constexpr int CandidatesNotKept = 3204;     // found, file name, kept
constexpr int CandidatesNegative = 3205;    // the value
constexpr int FragmentOutputBudget = 3206;  // bytes of candidates, source bytes, files left
constexpr int FragmentClaimGiven = 3207;    // file that gave the blocks up, KiB, file that keeps them
constexpr int FragmentClaimTied = 3208;     // file, file, KiB
constexpr int FragmentClaimsLeft = 3209;    // pairs of files not settled
constexpr int ProgressMiBPerSecond = 3300;  // the rate
constexpr int ProgressItemsPerSecond = 3301;  // the rate
constexpr int ProgressTimeLeft = 3302;      // the time
constexpr int ProgressElapsed = 3303;       // the time
constexpr int ProgressWorking = 3304;
}  // namespace StringId

// The text of a string number in the selected language (English, then Chinese, when that language
// lacks it); empty for a number that no table holds. Until a language is selected the texts are Chinese.
std::u16string_view LoadString(int id);
// The text of a string number in the table of `language` ("zh", "en") only; empty when it has none.
std::u16string_view LoadString(int id, std::string_view language);
// Every string number that some table holds, ascending.
std::vector<int> StringIds();
// The codes of the tables ("zh", "en").
std::vector<std::string_view> LanguageCodes();

// Chooses the table for a locale or language name ("zh_CN.UTF-8", "zh", "en", ...); false, keeping the
// current one, when no table matches.
bool SelectLanguage(std::string_view locale);
// The code of the table in use ("zh" or "en").
std::string_view CurrentLanguage();

// Replaces each "%s" or "%d" of `format`, in order, by the next argument; "%%" gives "%". Surplus
// placeholders stay as they are.
std::u16string FormatText(std::u16string_view format, std::initializer_list<std::u16string_view> args);
std::u16string FormatText(std::u16string_view format, std::span<const std::u16string_view> args);

// The rule of FormatText for any kind of character; the command line fills byte strings with it, so
// that a path that is not UTF-8 reaches the terminal as the user gave it.
template <typename Char, typename Arg>
std::basic_string<Char> FillPlaceholders(std::basic_string_view<Char> format, std::span<const Arg> args) {
    std::basic_string<Char> out;
    out.reserve(format.size() + 32);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == Char('%') && i + 1 < format.size()) {
            if (format[i + 1] == Char('%')) {
                out += Char('%');
                ++i;
                continue;
            }
            if ((format[i + 1] == Char('s') || format[i + 1] == Char('d')) && next != args.end()) {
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
