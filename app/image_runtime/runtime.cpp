// The start-up program of the application image: an ELF executable followed by its payload, a
// squashfs file system. It mounts the payload read-only through FUSE on a private folder, runs
// the payload's AppRun with its own arguments, passes the exit status on and unmounts.
//
// The payload starts right after this executable's section header table, which the linker puts
// at the end of the file; the format's magic bytes at offset 8 are written in by the build.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <squashfuse/ll.h>
}

// The image's payload is zstd; squashfuse also names the lz4 and lzo decompressors, which a
// payload of this program never needs: they refuse, as a corrupt block would.
extern "C" int LZ4_decompress_safe(const char*, char*, int, int) { return -1; }
extern "C" int lzo1x_decompress_safe(const unsigned char*, unsigned long, unsigned char*, unsigned long*, void*) {
  return -1;
}

namespace {

constexpr int kNoStart = 127;

[[noreturn]] void no_fuse(const std::string& reason) {
  std::fprintf(stderr, "this application image needs FUSE (the fuse3 package) to start: %s\n", reason.c_str());
  std::exit(kNoStart);
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "this application image cannot start: %s\n", what.c_str());
  std::exit(kNoStart);
}

// Where the payload begins: the end of the section header table.
bool payload_offset(const char* path, off_t& offset) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Elf64_Ehdr header{};
  const bool read = ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  if (!read || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return false;
  offset = static_cast<off_t>(header.e_shoff + static_cast<Elf64_Off>(header.e_shnum) * header.e_shentsize);
  return true;
}

pid_t child_pid = 0;

// The program inside decides how it ends; the runtime only passes the signal on and waits.
void forward(int signal) {
  if (child_pid > 0) ::kill(child_pid, signal);
}

std::string mount_parent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st{};
  if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
      ::access(runtime, W_OK) == 0)
    return runtime;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

int main(int argc, char** argv) {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) fail("cannot find its own file");
  self[length] = '\0';
  off_t offset = 0;
  if (!payload_offset(self, offset)) fail("its own file is not a 64-bit ELF executable");
  if (argc > 1 && std::strcmp(argv[1], "--image-offset") == 0) {
    std::printf("%lld\n", static_cast<long long>(offset));
    return 0;
  }

  if (::access("/dev/fuse", R_OK | W_OK) != 0) no_fuse(std::string("/dev/fuse: ") + std::strerror(errno));
  sqfs_ll* ll = sqfs_ll_open(self, static_cast<size_t>(offset));
  if (!ll) fail("its payload is not a readable squashfs file system");

  std::string mountpoint = mount_parent() + "/.mount_corvanto.XXXXXX";
  // mkdtemp makes it 0700: the mounted program is this user's alone.
  if (!::mkdtemp(mountpoint.data())) fail(std::string("cannot make a mount folder: ") + std::strerror(errno));

  fuse_lowlevel_ops ops{};
  ops.lookup = sqfs_ll_op_lookup;
  ops.forget = sqfs_ll_op_forget;
  ops.getattr = sqfs_ll_op_getattr;
  ops.readlink = sqfs_ll_op_readlink;
  ops.open = sqfs_ll_op_open;
  ops.read = sqfs_ll_op_read;
  ops.release = sqfs_ll_op_release;
  ops.opendir = sqfs_ll_op_opendir;
  ops.readdir = sqfs_ll_op_readdir;
  ops.releasedir = sqfs_ll_op_releasedir;
  ops.statfs = stfs_ll_op_statfs;
  ops.listxattr = sqfs_ll_op_listxattr;
  ops.getxattr = sqfs_ll_op_getxattr;
  ops.create = sqfs_ll_op_create;

  char name[] = "corvanto", o[] = "-o", options[] = "ro,nodev,nosuid,subtype=corvanto";
  char* fuse_argv[] = {name, o, options, nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
  sqfs_ll_chan channel{};
  if (sqfs_ll_mount(&channel, mountpoint.c_str(), &args, &ops, sizeof ops, ll) != SQFS_OK) {
    ::rmdir(mountpoint.c_str());
    no_fuse("the payload could not be mounted (is fusermount3 installed?)");
  }
  // The program inside must not hold the FUSE connection open past this runtime.
  ::fcntl(fuse_session_fd(channel.session), F_SETFD, FD_CLOEXEC);

  char cwd[PATH_MAX];
  const bool have_cwd = ::getcwd(cwd, sizeof cwd) != nullptr;
  const std::string app_run = mountpoint + "/AppRun";

  struct sigaction passing{};
  passing.sa_handler = forward;
  sigemptyset(&passing.sa_mask);
  passing.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &passing, nullptr);

  child_pid = ::fork();
  if (child_pid < 0) fail(std::string("cannot start its program: ") + std::strerror(errno));
  if (child_pid == 0) {
    struct sigaction plain{};
    plain.sa_handler = SIG_DFL;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &plain, nullptr);
    ::setenv("APPIMAGE", self, 1);
    ::setenv("APPDIR", mountpoint.c_str(), 1);
    ::setenv("ARGV0", argv[0], 1);
    if (have_cwd) ::setenv("OWD", cwd, 1);
    std::vector<char*> child_argv{const_cast<char*>(app_run.c_str())};
    for (int i = 1; i < argc; ++i) child_argv.push_back(argv[i]);
    child_argv.push_back(nullptr);
    ::execv(app_run.c_str(), child_argv.data());
    std::fprintf(stderr, "this application image cannot start its program: %s\n", std::strerror(errno));
    ::_exit(kNoStart);
  }

  std::thread serving([&] { fuse_session_loop(channel.session); });
  int status = 0;
  while (::waitpid(child_pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Unmounting ends the serving loop's wait on the connection; the session goes only after it.
  fuse_session_exit(channel.session);
  fuse_session_unmount(channel.session);
  serving.join();
  fuse_session_destroy(channel.session);
  ::rmdir(mountpoint.c_str());
  sqfs_ll_destroy(ll);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}
