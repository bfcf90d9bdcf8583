// Emptying the output beside the first pass: the file ends empty, or the failure is kept with
// the system's reason; an exit empties the file itself only while the emptying has not ended.
#include <gtest/gtest.h>

#include <string>

#include "output_emptying.h"
#include "scratch_files.h"
#include "system_io.h"

namespace {

// A file holding `bytes`, and its name as relabel holds names.
std::string file_holding(const ScratchDirectory& scratch, const std::string& bytes) {
    std::string name = scratch.name("out.lst");
    write_file(path_of(name), bytes);
    return name;
}

}  // namespace

TEST(OutputEmptying, EmptiesTheFileOrKeepsWhyNot) {
    ScratchDirectory scratch;
    OutputEmptying emptying;
    // A descriptor that takes no writes cannot be emptied: the bytes stay, and why is kept.
    const std::string name = file_holding(scratch, "kept\r\n");
    int read_only = open_for_reading(name);
    ASSERT_GE(read_only, 0);
    start_emptying(emptying, read_only);
    EXPECT_FALSE(finish_emptying(emptying));
    EXPECT_FALSE(finish_emptying(emptying)) << "asked again, the same answer";
    EXPECT_NE(emptying.failure, 0);
    EXPECT_EQ(read_file(path_of(name)), "kept\r\n");
    close_file(read_only);

    // Started again, it answers for the new file alone.
    file_holding(scratch, "the last run's lines\r\n");
    int fd = open_for_writing(name);
    ASSERT_GE(fd, 0);
    start_emptying(emptying, fd);
    EXPECT_TRUE(finish_emptying(emptying));
    EXPECT_TRUE(finish_emptying(emptying)) << "asked again, the same answer";
    EXPECT_EQ(read_file(path_of(name)), "");
    close_file(fd);
}

// An exit while the emptying may not have reached the file yet empties it at once, so the
// last run's lines never outlive this one; once it has ended, what was written since stays.
TEST(OutputEmptying, AnExitEmptiesTheFileOnlyBeforeTheEmptyingHasEnded) {
    ScratchDirectory scratch;
    const std::string name = file_holding(scratch, "the last run's lines\r\n");
    int fd = open_for_writing(name);
    ASSERT_GE(fd, 0);
    OutputEmptying emptying;
    emptying.fd = fd;
    emptying.done = false;  // as just after start_emptying, before its thread has run
    empty_before_exit(emptying);
    EXPECT_EQ(read_file(path_of(name)), "");

    emptying.done = true;
    ASSERT_TRUE(write_to(fd, "L00000\tJMP\r\n", 12));
    empty_before_exit(emptying);
    EXPECT_EQ(read_file(path_of(name)), "L00000\tJMP\r\n");
    close_file(fd);
}
