// A table of texts that numbers them and finds them again, for the check of a description, which
// meets every id and name of a large description once or twice.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cncfs::tool {

// Texts numbered 0, 1, … in the order they were first added, found again by their bytes: an
// open-addressing table of numbers over the texts. A text is copied into one store of the
// table's own, or, when added as a view, read where it is: its storage must outlive the table.
class TextTable {
 public:
  static constexpr uint32_t kAbsent = static_cast<uint32_t>(-1);

  // The number of text, and whether it was added now.
  std::pair<uint32_t, bool> Add(std::string_view text, bool view = false) {
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) Grow();
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>()(text));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint32_t slot = slots_[i];
      if (slot == 0) {
        const auto number = static_cast<uint32_t>(entries_.size());
        entries_.push_back({Keep(text, view), static_cast<uint32_t>(text.size()), view, hash});
        slots_[i] = number + 1;
        return {number, true};
      }
      const Entry& entry = entries_[slot - 1];
      if (entry.hash == hash && View(entry) == text) return {slot - 1, false};
    }
  }
  // The number of text; kAbsent when it was never added.
  uint32_t Find(std::string_view text) const {
    if (slots_.empty()) return kAbsent;
    const auto hash = static_cast<uint32_t>(std::hash<std::string_view>()(text));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint32_t slot = slots_[i];
      if (slot == 0) return kAbsent;
      const Entry& entry = entries_[slot - 1];
      if (entry.hash == hash && View(entry) == text) return slot - 1;
    }
  }
  std::string_view Text(uint32_t number) const { return View(entries_[number]); }
  // Empty again, keeping the storage for the texts to come.
  void Clear() {
    if (entries_.empty()) return;
    entries_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    store_.clear();
  }

 private:
  struct Entry {
    std::uintptr_t where;  // the text's address, or for a copy its offset in store_
    uint32_t size : 31;
    uint32_t view : 1;
    uint32_t hash;
  };
  std::string_view View(const Entry& entry) const {
    const char* data =
        entry.view ? reinterpret_cast<const char*>(entry.where) : store_.data() + entry.where;
    return {data, entry.size};
  }

  void Grow() {
    std::vector<uint32_t> slots(slots_.empty() ? 16 : slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t n = 0; n < entries_.size(); ++n) {
      std::size_t i = entries_[n].hash & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = static_cast<uint32_t>(n + 1);
    }
    slots_ = std::move(slots);
  }
  std::uintptr_t Keep(std::string_view text, bool view) {
    if (view) return reinterpret_cast<std::uintptr_t>(text.data());
    const std::size_t offset = store_.size();
    store_.append(text);
    return offset;
  }

  std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // an entry's number + 1; 0 for a free slot
  std::string store_;
};

}  // namespace cncfs::tool
