// The POSIX system layer where only POSIX can show it: pipes, signals, read errors, kinds of
// files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "system_io.h"

namespace {

void do_nothing(int) {}

// A write to a pipe that a signal interrupts returns what the pipe took so far; write_to
// must go on with the rest, or the output would lose its middle.
TEST(SystemIo, WriteGoesOnAfterThePipeTakesPart) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct sigaction action {
    }, before{};
    action.sa_handler = do_nothing;  // no SA_RESTART: the signal cuts the write short
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);

    std::string bytes;
    for (int i = 0; bytes.size() < (4u << 20); ++i) bytes += std::to_string(i) + '\n';
    std::string received;
    std::atomic<bool> done{false};
    pthread_t writer = ::pthread_self();
    std::thread reader([&] {
        char block[1000];
        for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) > 0;) {
            received.append(block, static_cast<std::size_t>(got));
            if (!done) ::pthread_kill(writer, SIGUSR1);
        }
    });
    EXPECT_TRUE(write_to(ends[1], bytes.data(), bytes.size()));
    done = true;
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
}

// A read that fails is -1, never 0: the reader would take 0 for the end of the listing and
// relabel only its first part.
// Pipes and sockets are told from files, terminals and devices: the driver keeps the listing
// out of the pipe standard output goes to.
TEST(SystemIo, PipesAndSocketsAreToldFromFilesAndDevices) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_TRUE(is_pipe(ends[0]));
    EXPECT_TRUE(is_pipe(ends[1]));
    EXPECT_FALSE(is_regular_file(ends[1]));
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    EXPECT_TRUE(is_pipe(ends[0]));
    ::close(ends[0]);
    ::close(ends[1]);
    int device = ::open("/dev/null", O_WRONLY);
    EXPECT_FALSE(is_pipe(device));
    ::close(device);
    char name[] = "/tmp/relabel-is-pipe-XXXXXX";
    int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    EXPECT_FALSE(is_pipe(file));
    EXPECT_TRUE(is_regular_file(file));
    ::close(file);
    ::unlink(name);
}

// A second node of one device is that device: `relabel /dev/loop0 alias` would otherwise write
// over the disk it reads. Another device, though of the same kind, is another file.
TEST(SystemIo, TwoNodesOfOneDeviceAreOneFile) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "relabel-nodes-XXXXXX").string();
    char* folder = ::mkdtemp(pattern.data());
    ASSERT_NE(folder, nullptr);
    const std::string alias = std::string(folder) + "/null";
    if (::mknod(alias.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ::rmdir(folder);
        GTEST_SKIP() << "no device nodes can be made here";
    }
    int null_device = ::open("/dev/null", O_RDONLY);
    int through_alias = ::open(alias.c_str(), O_WRONLY);
    int zero_device = ::open("/dev/zero", O_RDONLY);
    int named_alias = open_for_identity(alias);
    int named_zero = open_for_identity("/dev/zero");
    EXPECT_TRUE(same_file(null_device, named_alias));
    EXPECT_TRUE(same_file(null_device, through_alias));
    EXPECT_FALSE(same_file(null_device, named_zero));
    EXPECT_FALSE(same_file(null_device, zero_device));
    for (int fd : {null_device, through_alias, zero_device, named_alias, named_zero}) ::close(fd);
    ::unlink(alias.c_str());
    ::rmdir(folder);
}

TEST(SystemIo, ReadErrorIsMinusOne) {
    int directory = ::open(".", O_RDONLY | O_DIRECTORY);  // opens; every read fails
    ASSERT_GE(directory, 0);
    char byte;
    EXPECT_EQ(read_from(directory, &byte, 1), -1);
    ::close(directory);
}

}  // namespace
