// hv-disksets, a program of the test machines: HV's disk-set flows started on their
// own, on the DOS services, as the floppy menus hand over to them.
//   HVSET SPLITMOVE NAME A:     SPLIT/MOVE of C:\HV\NAME.ZIP onto the disks in A:
//   HVSET SPLITBACKUP NAME A:   SPLIT/BACKUP
//   HVSET RESTORE NAME A:       the splitfile menu, NAME.1 being on the disk in A:
// Then the exit sequence, as HV ends.
#include <string>

#include "manager/command_line.h"
#include "manager/disk_sets.h"
#include "manager/dos_services.h"
#include "manager/entry.h"
#include "manager/screens.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  hv::DosServices s;
  const std::vector<std::string> words = hv::split_command_line(dos::command_tail());
  if (words.size() != 3) dos::exit(1);
  hv::Manager m;
  m.parameters = {words[1]};
  m.drive = words[2];
  hv::clear_screen(s);
  m.free_c = s.free_space("C:");
  s.change_drive("C:");
  hv::Ending ending = hv::Ending::finished;
  if (words[0] == "RESTORE") {
    ending = hv::restore_from_splitfiles(m, s);
  } else {
    s.change_directory("\\HV");
    ending = words[0] == "SPLITMOVE" ? hv::split_move_flow(m, s) : hv::split_backup_flow(m, s);
  }
  if (ending == hv::Ending::broken) dos::exit(0, dos::Termination::ctrl_c);
  hv::exit_sequence(m, s);
  dos::exit(0);
}
