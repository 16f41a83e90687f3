/*
 * Checks that a save either puts the complete new content under the target name or leaves the
 * directory as it was. The functions under test hand a caller's writer a temporary file beside the
 * target, rename it into place when the writer returns, and then sync the directory. Failures come
 * back as values, not exceptions, with nullopt for success. Comparing the full list of names in
 * the directory is how the tests notice a temporary file left behind.
 */
#include "core/session/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "session_test_files.h"

// File modes and a per-process file size limit exist on POSIX only.
#if !defined(_WIN32)
#include <sys/stat.h>

#include "file_size_limit.h"
#endif

namespace vemora {
namespace {

using testing::read_file;
using testing::TemporaryDirectory;

class SafeWrite : public ::testing::Test {
 protected:
  // Saves the text in one write and gives back the reason for a failure, or nullopt when the save
  // went through.
  std::optional<std::string> write(const std::filesystem::path& target, const std::string& text) {
    return write_file_safely(target, [&](AtomicFile& file) { file.write(text); });
  }

  // GoogleTest builds a new fixture for each test, so the directory starts empty and the exact
  // name lists hold.
  TemporaryDirectory dir;
};

TEST_F(SafeWrite, PutsTheContentUnderTheNameWithTheUsualMode) {
  const auto target = dir.path() / "a.csv";
  EXPECT_EQ(write(target, "x,y\n1.0,2.0\n"), std::nullopt);
  EXPECT_EQ(read_file(target), "x,y\n1.0,2.0\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"a.csv"});

#if !defined(_WIN32)
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the file must have mode 0644, like one created in the ordinary way and not a private
  // temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
#endif
}

TEST_F(SafeWrite, ReplacesAnExistingFile) {
  const auto target = dir.path() / "a.csv";
  // Longer than the new content on purpose: overwriting in place without truncating would leave
  // its tail behind.
  testing::write_file(target, "old content that is longer\n");
  EXPECT_EQ(write(target, "new\n"), std::nullopt);
  EXPECT_EQ(read_file(target), "new\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"a.csv"});
}

// A new file never takes the place of another: a file or folder of that name, there
// before or made while the new one is written, stays as it was, and nothing is left over.
TEST_F(SafeWrite, ANewFileNeverReplacesAnother) {
  const auto file = dir.path() / "a.csv";
  const auto folder = dir.path() / "b.csv";
  const auto appearing = dir.path() / "c.csv";
  testing::write_file(file, "earlier\n");
  std::filesystem::create_directory(folder);
  for (const auto& target : {file, folder, appearing}) {
    const auto failure = write_new_file_safely(target, [&](AtomicFile& out) {
      out.write("new\n");
      // Runs inside the writer, when the target name was still free at the start of the save. A
      // check made only before writing would miss this file, so the name must be tested again at
      // the moment of placing.
      if (target == appearing) testing::write_file(appearing, "written meanwhile\n");
    });
    ASSERT_TRUE(failure.has_value()) << target;
    EXPECT_TRUE(failure->name_taken) << target << ": " << failure->reason;
  }
  EXPECT_EQ(read_file(file), "earlier\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(read_file(appearing), "written meanwhile\n");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"a.csv", "b.csv", "c.csv"}));

  // The counterpart: with the name free, the same function does create the file.
  const auto free = dir.path() / "d.csv";
  EXPECT_EQ(write_new_file_safely(free, [](AtomicFile& out) { out.write("new\n"); }), std::nullopt);
  EXPECT_EQ(read_file(free), "new\n");
}

TEST_F(SafeWrite, TheTemporaryFileLiesBesideTheTargetHidden) {
  const auto target = dir.path() / "a.csv";
  // Noted from inside the writer, because the temporary name is gone once the save has finished.
  std::filesystem::path seen;
  EXPECT_EQ(write_file_safely(target, [&](AtomicFile& file) { seen = file.temp_path(); }),
            std::nullopt);
  EXPECT_EQ(seen.parent_path(), dir.path());
  // rfind with position 0 finds the text only at the very start, so this is a prefix test; what
  // follows "tmp-" is left open.
  EXPECT_EQ(seen.filename().string().rfind(".a.csv.tmp-", 0), 0u) << seen;
}

TEST_F(SafeWrite, FailuresNameTheStepAndLeaveNothingBehind) {
  testing::write_file(dir.path() / "plain", "a regular file\n");
  std::filesystem::create_directory(dir.path() / "taken.csv");
  // The first two targets fail before a temporary file exists. The third gets as far as the
  // rename, so it is the one that shows the temporary file being removed after a failure.
  const struct {
    const char* name;
    std::filesystem::path target;
    std::string reason;
  } cases[] = {
      {"under a regular file", dir.path() / "plain" / "a.csv",
       "cannot create a temporary file: Not a directory"},
      {"missing directory", dir.path() / "missing" / "a.csv",
       "cannot create a temporary file: No such file or directory"},
      {"target is a directory", dir.path() / "taken.csv",
       "cannot rename into place: Is a directory"},
  };
  for (const auto& each : cases) {
#if defined(_WIN32)
    // The system words the reasons its own way: the failing step is what must be right.
    const std::string step = each.reason.substr(0, each.reason.find(": ") + 2);
    // Only the part up to and including ": " is compared, for example "cannot rename into place:
    // ".
    const auto failure = write(each.target, "1.0\n");
    ASSERT_TRUE(failure.has_value()) << each.name;
    EXPECT_EQ(failure->rfind(step, 0), 0u) << each.name << ": " << *failure;
#else
    EXPECT_EQ(write(each.target, "1.0\n"), each.reason) << each.name;
#endif
  }
  EXPECT_EQ(dir.names(), (std::set<std::string>{"plain", "taken.csv"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "taken.csv"));
}

TEST_F(SafeWrite, AnInterruptedWriteKeepsTheEarlierFile) {
  const auto target = dir.path() / "a.csv";
  testing::write_file(target, "earlier save\n");
  // The exception does not leave write_file_safely: its text becomes the returned reason, and the
  // half-written temporary file is dropped without touching the target.
  const auto failure = write_file_safely(target, [](AtomicFile& file) {
    file.write("half of the ");
    throw std::runtime_error("the writer stopped");
  });
  EXPECT_EQ(failure, "the writer stopped");
  EXPECT_EQ(read_file(target), "earlier save\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"a.csv"});
}

#if !defined(_WIN32)
TEST_F(SafeWrite, AFailingWriteLeavesNoFile) {
  const auto target = dir.path() / "big.csv";
  std::optional<std::string> failure;
  {
    // The limit applies to the whole process, so the inner block lifts it before the checks below.
    // 10000 bytes cannot fit under 4096, so the write must fail partway.
    testing::FileSizeLimit limit(4096);
    failure = write(target, std::string(10000, 'x'));
  }
  EXPECT_EQ(failure, "cannot write: File too large");
  EXPECT_TRUE(dir.names().empty());
}
#endif

TEST_F(SafeWrite, AWriterMayOpenTheTemporaryFileByName) {
  const auto target = dir.path() / "model.sav";
  const auto failure = write_file_safely(target, [](AtomicFile& file) {
    // The handle is given up first, so that the file is written through one opening at a time.
    file.close_handle();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the save goes on to rename it.
    std::ofstream(file.temp_path(), std::ios::binary) << "fitted\n";
  });
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(read_file(target), "fitted\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"model.sav"});
}

// As a writer does that saves safely itself: its own file renamed over the given name.
TEST_F(SafeWrite, AWriterMayReplaceTheTemporaryFile) {
  const auto target = dir.path() / "model.sav";
  const auto failure = write_file_safely(target, [](AtomicFile& file) {
    file.close_handle();
    // Lies in the same directory as the temporary file, so the rename stays within one file
    // system.
    const auto own = file.temp_path().string() + ".own";
    std::ofstream(own, std::ios::binary) << "fitted\n";
    // The temporary name now belongs to a different file. The save must therefore go by the name
    // from here on, not by the file it first created.
    std::filesystem::rename(own, file.temp_path());
  });
  EXPECT_EQ(failure, std::nullopt);
  EXPECT_EQ(read_file(target), "fitted\n");
  EXPECT_EQ(dir.names(), std::set<std::string>{"model.sav"});
}

// The new name is made durable once it is in place: the target's directory is synced
// after the rename, and a failure of that step is the save's failure.
TEST_F(SafeWrite, TheDirectoryIsSyncedAfterTheRenameAndItsFailureIsTheSavesFailure) {
  const auto target = dir.path() / "a.csv";
  const auto fill = [](AtomicFile& file) { file.write("1.0\n"); };
  std::vector<std::filesystem::path> synced;
  std::string content_at_sync;
  std::set<std::string> names_at_sync;
  // Looks at the directory at the moment of the sync: reading the new content under the target
  // name proves that the rename came first.
  const auto record = [&](const std::filesystem::path& directory) {
    synced.push_back(directory);
    content_at_sync = read_file(target);
    names_at_sync = dir.names();
  };
  EXPECT_EQ(write_file_safely(target, fill, record), std::nullopt);
  EXPECT_EQ(synced, std::vector<std::filesystem::path>{dir.path()});
  EXPECT_EQ(content_at_sync, "1.0\n");
  EXPECT_EQ(names_at_sync, std::set<std::string>{"a.csv"}) << "renamed before the sync";

  const auto failing = [](const std::filesystem::path&) {
    throw FileError("cannot make the name durable: Input/output error");
  };
  // By this step the rename is done, so a failure reported here does not mean that the target
  // still has its earlier content.
  EXPECT_EQ(write_file_safely(target, fill, failing),
            "cannot make the name durable: Input/output error");
}

TEST_F(SafeWrite, ABareNameSyncsTheWorkingDirectory) {
  // The working directory is shared by the whole process. It is put back before the checks, and
  // before the temporary directory is removed.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::vector<std::filesystem::path> synced;
  const auto failure = write_file_safely(
      "a.csv", [](AtomicFile& file) { file.write("1.0\n"); },
      [&](const std::filesystem::path& directory) { synced.push_back(directory); });
  std::filesystem::current_path(previous);
  EXPECT_EQ(failure, std::nullopt);
  // "a.csv" has an empty parent path, which cannot be opened as a directory, so "." has to stand
  // in for it.
  EXPECT_EQ(synced, std::vector<std::filesystem::path>{"."});
}

TEST(SyncDirectory, SyncsARealDirectoryAndNamesAMissingOne) {
  TemporaryDirectory dir;
  EXPECT_NO_THROW(sync_directory(dir.path()));
  try {
    // A missing directory fails when it is opened, before any syncing; on POSIX the message names
    // that step.
    sync_directory(dir.path() / "missing");
    ADD_FAILURE() << "a missing directory was synced";
  } catch (const FileError& error) {
#if defined(_WIN32)
    EXPECT_EQ(std::string(error.what()).rfind("cannot make the name durable: ", 0), 0u)
        << error.what();
#else
    EXPECT_STREQ(error.what(),
                 "cannot open the directory to make the name durable: No such file or directory");
#endif
  }
}

}  // namespace
}  // namespace vemora
