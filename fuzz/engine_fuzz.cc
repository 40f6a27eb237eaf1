// The split engine on real files in a memory file system, through the
// platform's own reads, writes and in-kernel copies.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine_case.h"

static std::string work_dir;

// Runs after each input, because a piece left over from a longer series would look like one made
// past the end of a shorter one. It removes files only, not subdirectories.
static void empty_work_dir()
{
    DIR *dir = opendir(work_dir.c_str());
    if (!dir)
        return;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            unlink((work_dir + "/" + name).c_str());
    }
    closedir(dir);
}

// The order matters, since rmdir fails on a directory that still has entries.
static void remove_work_dir()
{
    empty_work_dir();
    rmdir(work_dir.c_str());
}

static std::string read_real_piece(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    // An empty file sets the stream's fail bit here, but str() still returns the empty string that
    // is wanted.
    bytes << in.rdbuf();
    return bytes.str();
}

static bool real_piece_exists(const std::string &name)
{
    struct stat st;
    // lstat does not follow links, so even a dangling link counts as present.
    return lstat(name.c_str(), &st) == 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // /dev/shm keeps the file traffic of each input off the disk.
    struct stat st;
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/splynt-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    work_dir = pattern;
    // Exit handlers do not run on abort, so a failed check leaves its files behind.
    std::atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    EngineCase c = decode_engine_case(data, size);
    std::string in_name = work_dir + "/in";
    std::string base = work_dir + "/p";
    {
        // The inner block closes the stream, which flushes the input to the file before the engine
        // opens it.
        std::ofstream in(in_name, std::ios::binary);
        in.write(c.input.data(), static_cast<std::streamsize>(c.input.size()));
        if (!in) {
            std::fprintf(stderr, "splynt fuzz: cannot write %s\n", in_name.c_str());
            std::abort();
        }
    }
    int status = run_engine_case(c, in_name, base);
    check_engine_run(c, base, status, read_real_piece, real_piece_exists);
    empty_work_dir();
    return 0;
}
