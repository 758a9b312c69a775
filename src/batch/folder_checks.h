#ifndef TAGLIS_BATCH_FOLDER_CHECKS_H_
#define TAGLIS_BATCH_FOLDER_CHECKS_H_

#include "board/options.h"
#include "runtime/setup.h"
#include "runtime/text_file.h"

namespace taglis {

// The folders a run moves files between must be two folders, compared by
// device and inode wherever their names and links lead ("C:\UP\", "C:\up",
// "C:\.\UP\" and a link to it are one folder): with --move the upload and
// the download directory (each upload would be moved onto itself), with
// --reject its folder and either of them. A run that breaks this, or whose
// reject folder is no directory, is refused before anything is written
// (LogRefused: status 64, the reason on stderr).
void RefuseFoldersThatAreOne(TextFiles& files, const Setup& setup, const Options& options);

}  // namespace taglis

#endif  // TAGLIS_BATCH_FOLDER_CHECKS_H_
