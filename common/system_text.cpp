#include "common/system_text.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kartavel {

std::string system_error_text(int err) {
  switch (err) {
    case ENOENT: return "файл або теку не знайдено";
    case ENOTDIR: return "частина шляху не є текою";
    case EISDIR: return "на цьому місці є тека";
    case EEXIST: return "на цьому місці вже є файл";
    case EACCES:
    case EPERM: return "немає дозволу";
    case EROFS: return "диск доступний лише для читання";
    case ENOSPC: return "на диску немає місця";
#ifdef EDQUOT
    case EDQUOT: return "вичерпано дискову квоту";
#endif
    case EFBIG: return "файл завеликий";
    case EBUSY:
    case ETXTBSY: return "файл зайнятий іншою програмою";
    case ENAMETOOLONG: return "задовга назва або шлях";
    case ELOOP: return "забагато символьних посилань у шляху";
    case EIO: return "помилка введення-виведення";
    case EMFILE:
    case ENFILE: return "відкрито забагато файлів";
    case ENOMEM: return "бракує пам'яті";
    case EXDEV: return "файл і тека лежать на різних дисках";
    default: return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")";
  }
}

#ifdef _WIN32
int errno_from_win32(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}
#endif

}  // namespace kartavel
