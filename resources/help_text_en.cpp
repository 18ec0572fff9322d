// The help text of the desktop program, English, UTF-8.

#include <cstddef>
#include <cstdint>

namespace tabulon {

// Declared extern because a const array at namespace scope would otherwise have internal linkage,
// and other translation units could not link to it.
extern const char kHelpTextEn[];
// Extern for the same reason: the const size must be visible to the code that shows the text.
extern const size_t kHelpTextEnSize;

// A raw string with the delimiter HELP, so quotes, parentheses and slashes need no escapes. The
// text starts right after the opening parenthesis with the title line and ends with the newline
// after the last paragraph. Each paragraph is one source line, so the only line breaks in the text
// are the ones written here. Characters outside ASCII, such as the dash in the title, take several
// bytes each.
const char kHelpTextEn[] = R"HELP(Tabulon Spreadsheet Recovery — Help

1. What this program recovers
Tabulon recovers Excel workbooks (.xls files) from USB sticks, memory cards, hard disk partitions and disk image files with a FAT or FAT32 file system: files that were deleted, files lost when the volume was formatted, and above all files stored on the disk in several separate pieces.
The program only ever reads the data source; it never writes anything to it.

2. Choosing a data source
Press the "Data" button and choose the disk to recover from under "Local disks":
  - a name such as /dev/sdb1 or /dev/mmcblk0p1 is a partition (a volume); a USB stick formatted without a partition table shows as /dev/sdb;
  - HD0 to HD7 are whole disks.
On Linux, reading a device needs root, or membership of the disk group (for example, start the program with sudo, or run sudo usermod -aG disk USERNAME and log in again). Without that permission the devices are not listed, and the dialog says how many could not be opened.
The "Open Disk Image File" button chooses an image file (*.img, *.dsk, *.hex or any file); it is listed under "Image files". Select a source and press "OK" to load it. While it loads, the progress bar shows the current work; "Stop" ends the load early and keeps what was found so far.

3. The four kinds of results
  - Root folder: workbooks found in the folders of the file system, deleted ones included, listed in their original folders;
  - Lost folders: workbooks found in folders that were deleted, or cut off by formatting;
  - Found by content: workbooks found anywhere on the disk by their contents; the program restores their original file names where it can;
  - Rebuilt from fragments: workbooks put back together with "Scan for file fragments".
Deleted files and folders have icons of their own. Select a file and its contents are shown on the right.

4. The context menu
  - Save: saves the selected file, or the selected folder or category with the folders inside it, into a folder you choose. Choose a folder on another disk: saving onto the disk being recovered would overwrite the deleted data you are recovering, so the program refuses to do it. When the save is done, it lists how many files were saved, and which files were not saved whole and why.
  - Scan for file fragments: for a deleted file, or one found by content, looks for the rest of it in the free blocks of the disk, and places the candidate files in a folder named after that file under "Rebuilt from fragments". A large hard disk takes a very long time; it is best used on USB sticks.

5. Settings
  - Block size: the unit of data, in 512-byte sectors, that fragment scanning uses when no file system was found; usually 4, 8, 16, 32 or 64. After a FAT volume is loaded it shows the volume's cluster size.
  - Scan files by their folder structure: arranges the loaded data by the folders of the original file system; when it is off, the whole disk is scanned by content only.
  - Read the USB stick into memory to scan faster: fragment scanning reads the same sectors of the disk again and again, so reading them into memory first is much faster. Choose it when the computer has more memory than the USB stick holds.
  - Code page of short file names: the encoding of old file names that have no long name; CP936 (GBK) by default.
)HELP";

// sizeof counts the closing NUL, so one is taken off: "ab" has sizeof 3 and size 2. The result
// counts bytes, not characters, so each multi-byte character adds more than one.
const size_t kHelpTextEnSize = sizeof(kHelpTextEn) - 1;

}  // namespace tabulon
