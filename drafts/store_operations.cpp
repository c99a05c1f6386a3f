#include "drafts/store_operations.h"

#include "common/json_error.h"
#include "drafts/draft_store.h"

#include <memory>
#include <string>
#include <utility>

namespace kartavel::drafts {

namespace {

// null when work succeeds, else {"error": M}. M says why; the page says
// what it was doing, since the keys are its own.
template <typename Work>
std::optional<std::string> answer(Work work) {
  try {
    work();
    return std::nullopt;
  } catch (const std::exception& e) {
    return error_json(e.what());
  } catch (...) {
    return error_json("невідома помилка сховища чернеток");
  }
}

}  // namespace

shell::OperationTable store_operations(std::filesystem::path folder) {
  const auto store = std::make_shared<DraftStore>(std::move(folder));
  shell::OperationTable table;
  // A failed read rejects the call: any text would pass for a stored value.
  table.emplace("store_get", shell::Operation{1, [store](const shell::Args& args, shell::Settle settle) {
                  settle(store->get(args[0]));
                }});
  table.emplace("store_put", shell::Operation{2, [store](const shell::Args& args, shell::Settle settle) {
                  settle(answer([&] { store->put(args[0], args[1]); }));
                }});
  table.emplace("store_drop", shell::Operation{1, [store](const shell::Args& args, shell::Settle settle) {
                  settle(answer([&] { store->drop(args[0]); }));
                }});
  return table;
}

}  // namespace kartavel::drafts
