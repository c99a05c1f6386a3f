#include "common/system_text.h"

#include <cerrno>
#include <cstring>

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
    case EDQUOT: return "вичерпано дискову квоту";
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

}  // namespace kartavel
