/*
 * Maps error numbers to Ukrainian messages. system_error_text switches over errno values, and
 * several related numbers share one wording. Names that some platforms lack are guarded by #ifdef,
 * so each build compiles only the cases it can name. Any number without a case falls to a generic
 * text carrying the code. On Windows, errno_from_win32 first folds a Win32 code into an errno
 * number so the same switch can word it.
 */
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
    case ENOTEMPTY: return "тека не порожня";
    case EACCES:
    case EPERM: return "немає дозволу";
    case EROFS: return "диск доступний лише для читання";
    case ENOSPC: return "на диску немає місця";
#ifdef EDQUOT
    case EDQUOT: return "вичерпано дискову квоту";
#endif
    case EFBIG: return "файл завеликий";
    case EOVERFLOW: return "файл завеликий для цієї операції";
    case EMLINK: return "забагато посилань на файл або тек у теці";
    case EBUSY:
    case ETXTBSY: return "файл зайнятий іншою програмою";
    case ENAMETOOLONG: return "задовга назва або шлях";
    case ELOOP: return "забагато символьних посилань у шляху";
    case EIO: return "помилка введення-виведення";
#ifdef EREMOTEIO
    case EREMOTEIO: return "помилка введення-виведення на віддаленому диску";
#endif
    case EMFILE:
    case ENFILE: return "відкрито забагато файлів";
    case ENOMEM: return "бракує пам'яті";
    case EXDEV: return "файл і тека лежать на різних дисках";
    // EWOULDBLOCK is the same number on Linux.
    case EAGAIN: return "ресурс тимчасово недоступний; спробуйте ще раз";
    case EINTR: return "операцію перервано";
    case EINVAL: return "файлова система не підтримує цю операцію з такими даними";
    case EBADF: return "файл уже закрито";
    case ENXIO: return "пристрій або адресу не знайдено";
    case ENODEV: return "пристрій не знайдено";
#ifdef ENOMEDIUM
    case ENOMEDIUM: return "у пристрої немає носія";
#endif
    case ESPIPE: return "у цьому файлі неможливо переміщатися";
    case EPIPE: return "з'єднання з файлом обірвано";
    case ENOLCK: return "файлова система не може заблокувати файл";
    case EOPNOTSUPP: return "файлова система не підтримує цю операцію";  // also ENOTSUP
    case ENOSYS: return "система не підтримує цю операцію";
#ifdef ESTALE
    case ESTALE: return "файл на мережевому диску більше не доступний";
#endif
    case ETIMEDOUT: return "мережевий диск не відповів вчасно";
    // Connection and host failures share one wording for an unreachable network disk; there are
    // seven of them, or six where EHOSTDOWN is undefined.
    case ENOTCONN:
    case ECONNREFUSED:
    case ECONNRESET:
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH: return "мережевий диск недоступний";
    case ECANCELED: return "операцію скасовано";
    case EFAULT: return "внутрішня помилка програми (неправильна адреса)";
#ifdef EUCLEAN
    case EUCLEAN: return "файлова система пошкоджена";
#endif
#ifdef EKEYEXPIRED
    case EKEYEXPIRED:
    case ENOKEY:
    case EKEYREVOKED: return "немає чинного ключа доступу до диска";
#endif
    case EILSEQ: return "назва файлу містить символи, які файлова система не приймає";
    case EDEADLK: return "блокування файлу спричинило б взаємне очікування";
    default: {
      // No system text in another language reaches the planner; the
      // symbolic name tells a technician what happened.
      std::string text = "системна помилка ";
#ifndef _WIN32
      // strerrorname_np gives the symbolic name, such as "EACCES", or null for a number it does
      // not know, in which case only the code follows.
      if (const char* name = strerrorname_np(err)) text += std::string(name) + " ";
#endif
      // For code 12345 with no known name, this gives "системна помилка (код 12345)".
      return text + "(код " + std::to_string(err) + ")";
    }
  }
}

#ifdef _WIN32
// Only the listed Win32 codes get their own number. Every other code becomes EIO, which is worded
// as an input-output error.
int errno_from_win32(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    // A missing drive is worded the same as a missing file or folder.
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    // Write-protected media map to EACCES ("no permission"), not EROFS.
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_SHARING_VIOLATION:
    // Sharing and lock violations, where another program holds the file, map to EBUSY, which is
    // worded as a file in use.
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
