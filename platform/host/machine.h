// A machine of our PC on the host: a folder with one folder per drive.
//
//   <machine>/C/            drive C:, the hard disk
//   <machine>/A/, B/        the floppy drives; each disk of a drive's set is a folder
//                           in it (DISK1, DISK2, ...), and drive.cfg says which is in
//                           ("format=1.44M" and "disk=DISK2", or "disk=" for none)
//   <machine>/machine.cfg   settings: video=VGA|EGA|CGA|MDA, floppy_a= and floppy_b=
//                           360K|720K|1.2M|1.44M (the drive's format wins over the
//                           one remembered in drive.cfg)
//   <machine>/host-programs.cfg  the program files that run as host programs
//                           (host_programs.h)
//   <machine>/sessions/     the state files of running sessions
//   <machine>/holds/        one lock file per name a program holds (dos::hold_name)
//
// In every directory of a drive, the hidden files .hvdos-order (the order in which
// DOS made the entries) and, where the file system has no extended attributes,
// .hvdos-attrib keep what a FAT directory would hold; DOS never sees them.
//
// HVDOS_MACHINE names the machine folder; without it the default machine is
// $XDG_DATA_HOME/hvdos/machine (~/.local/share/hvdos/machine), created on first use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/machine_image.h"
#include "platform/dos_types.h"

namespace dos {

// Floppy formats: capacity as DOS reports an empty disk.
enum class FloppyFormat { k360, k720, m1_2, m1_44 };
struct FloppyGeometry {
  uint16_t bytes_per_sector;
  uint16_t sectors_per_cluster;
  uint32_t total_clusters;  // 1.44 MB: 2847 clusters of 512 bytes = 1,457,664 bytes
  uint16_t root_entries;    // the root directory's fixed number of entries
  uint32_t cluster_bytes() const { return uint32_t{bytes_per_sector} * sectors_per_cluster; }
};
FloppyGeometry geometry(FloppyFormat f);
std::optional<FloppyFormat> parse_floppy_format(std::string_view text);  // "1.44M", "720K"...
const char* floppy_format_name(FloppyFormat f);

// The folder of the machine to use: the one given to use_machine, else
// HVDOS_MACHINE, else the default one.
std::filesystem::path machine_folder();
// What machine_folder() is made from (the folder in use, and the environment it is
// taken from), as one text: while it stays the same, so does the machine folder.
std::string machine_folder_source();
// Makes the DOS services of this process use the machine in `folder` (tests, hvdos).
void use_machine(const std::filesystem::path& folder);

// A setting of <machine>/machine.cfg ("video" gives "VGA", "EGA", "CGA" or "MDA";
// "floppy_a" and "floppy_b" give a floppy format such as "1.44M"); "" when not set.
//   video=VGA
//   floppy_a=1.44M
//   floppy_b=720K
std::string machine_setting(std::string_view key);

// Makes a fresh machine in `folder` when it holds none yet: drive folders, an empty
// formatted disk in each floppy drive, and drive C: as `image` describes it. Leaves an
// existing machine as it is, except that the image's programs are brought up to date.
// Either way the image's programs are listed in host-programs.cfg.
Result<void, std::string> prepare_machine(const std::filesystem::path& folder,
                                          const MachineImage& image);

// The folder of the package's DOS programs (libexec/hvdos): HVDOS_LIBEXEC, else found
// beside the running executable (bin/../libexec/hvdos, or the executable's own folder).
std::filesystem::path libexec_folder();

// The floppy drives' disk sets. A set always ends with one empty disk.
struct DiskSet {
  std::vector<std::string> disks;  // disk names in the drive's folder (DISK2, DISK3.img), in order
  int inserted = -1;               // index into disks; -1 when the drive is empty
  FloppyFormat format = FloppyFormat::m1_44;
};
Result<DiskSet> disk_set(int drive);  // drive 0 or 1; makes no folder
// The disk in a floppy drive, as the file services need it on every path: its folder
// ("DISK2", "DISK3.img" for an image, "" when the drive is empty) and the drive's format. Reads the
// settings only when they have changed.
struct InsertedDisk {
  std::string folder;
  FloppyFormat format = FloppyFormat::m1_44;
};
Result<InsertedDisk> inserted_disk(int drive);  // drive 0 or 1
// Puts disk `index` (0-based) into the drive, or none (-1), making the folder of the
// set's new empty disk when it is that one. Kept across boots.
Error insert_disk(int drive, int index);
// Puts the next disk of the set in (the first again after the last); an empty disk
// is added to the set when the last one has been written to.
Error insert_next_disk(int drive);
// An image disk (DISKn.img, FAT12) in place of the set's empty last disk: an empty
// formatted one, or a copy of the image file `copy_of` (checked first: a file that is
// no floppy image changes nothing), which is then put in the drive. The set grows by
// images after it. Gives the new disk's number n (DISKn.img); the error says what
// stood in the way.
Result<int, std::string> add_image_disk(int drive, const std::filesystem::path* copy_of = nullptr);
// "A: disk 2 of 3" / "A: no disk": for the terminal's title and host commands.
std::string disk_label(int drive);

}  // namespace dos
