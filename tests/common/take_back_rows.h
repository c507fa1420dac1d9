// The take-back of an append file, which both platform layers must do alike: after "old\n" a
// run writes "new " and "part", something may happen to the file meanwhile, and the run then
// asks to take back its last bytes. Only the file's own tests include this.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/files.h"

namespace take_back {

struct Row {
  const char* name;
  std::uint64_t count;
  std::string other_append;  // written through another open of the file before take_back
  bool cut_by_other;         // the file is cut to 2 bytes before take_back
  bool taken_back;
  std::string file;
};

inline const Row rows[] = {
    {"the last 4 bytes", 4, "", false, true, "old\nnew "},
    {"both writes", 8, "", false, true, "old\n"},
    {"nothing", 0, "", false, true, "old\nnew part"},
    {"more than this run wrote", 9, "", false, false, "old\nnew part"},
    {"another writer appended", 4, "X", false, false, "old\nnew partX"},
    {"the file was cut", 4, "", true, false, "ol"},
};

// Runs the row on a file at `path`, which the row makes.
inline void expect_row(const Row& row, const std::string& path) {
  SCOPED_TRACE(row.name);
  std::ofstream(path, std::ios::binary) << "old\n";
  auto out = common::open_append(path);
  auto other = common::open_append(path);
  ASSERT_TRUE(out && other);
  out->begin_write();
  out->write("new ");
  out->write("part");
  if (!row.other_append.empty()) other->write(row.other_append);
  if (row.cut_by_other) std::filesystem::resize_file(path, 2);
  EXPECT_EQ(out->take_back(row.count), row.taken_back);
  out->end_write();
  EXPECT_TRUE(other->close());
  EXPECT_TRUE(out->close());
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.file);
}

}  // namespace take_back
