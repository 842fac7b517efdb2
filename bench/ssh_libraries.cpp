// Throwaway measurement that chose the SSH library: one SFTP download or
// upload over loopback with libssh (0.10) or libssh2 (1.10), each with its
// own way of keeping requests in flight. Not part of the build:
//   g++ -O2 -std=c++20 bench/ssh_libraries.cpp -o /tmp/ssh_libraries -lssh -lssh2
//   /tmp/ssh_libraries libssh|libssh-raw|libssh2 get|put PORT USER KEY REMOTE LOCAL [CHUNK] [INFLIGHT] [CIPHER]
// Prints the transfer's seconds (login excluded), MiB/s, the cipher in use
// and the process's max RSS.

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <libssh2.h>
#include <libssh2_sftp.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Command-line settings. CHUNK and INFLIGHT keep these defaults when their optional arguments are
// missing; for libssh2 their product is the buffer size, e.g. 32768 × 64 = 2 MiB.
struct Args {
    std::string lib, dir, user, key, remote, local, cipher;
    int port = 22;
    size_t chunk = 32768;
    int inflight = 64;
};

// Prints the message and ends the process with status 1. Every failure in the benchmark goes
// through here, so nothing opened is released on error.
[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Seconds on the monotonic clock as a double. Only differences are used, so the clock's epoch does
// not matter and wall-clock changes do not disturb a timing.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Peak resident size of the whole process, which on Linux getrusage reports in KiB; it covers
// login buffers as well as the transfer's.
long maxRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report(const Args &a, double seconds, uint64_t bytes, const char *cipher)
{
    // MiB/s is bytes / 1048576 / seconds, so 1073741824 bytes in 4 s print as 256.0 MiB/s. A null
    // cipher name prints as "?".
    std::printf("%s %s %.3f s %.1f MiB/s cipher %s chunk %zu inflight %d maxrss %ld KiB\n", a.lib.c_str(),
                a.dir.c_str(), seconds, bytes / 1048576.0 / seconds, cipher ? cipher : "?", a.chunk,
                a.inflight, maxRssKiB());
}

// A logged-in libssh session to 127.0.0.1 with the key file.
ssh_session connectLibssh(const Args &a)
{
    ssh_session s = ssh_new();
    ssh_options_set(s, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(s, SSH_OPTIONS_PORT, &a.port);
    ssh_options_set(s, SSH_OPTIONS_USER, a.user.c_str());
    // Known hosts point at /dev/null, so no stored host key is read from or saved to a known-hosts
    // file.
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    // The same cipher is asked for in both directions; an empty CIPHER keeps the library's default
    // list.
    if (!a.cipher.empty()) {
        ssh_options_set(s, SSH_OPTIONS_CIPHERS_C_S, a.cipher.c_str());
        ssh_options_set(s, SSH_OPTIONS_CIPHERS_S_C, a.cipher.c_str());
    }
    // NODELAY=1 in the environment: requests leave at once (no Nagle).
    if (const char *nodelay = std::getenv("NODELAY")) {
        // atoi turns any non-numeric value into 0, which switches the option off.
        int on = std::atoi(nodelay);
        ssh_options_set(s, SSH_OPTIONS_NODELAY, &on);
    }
    if (ssh_connect(s) != SSH_OK)
        die(std::string("connect: ") + ssh_get_error(s));
    ssh_key key = nullptr;
    // The private key file is read without a passphrase. The key is freed once authentication has
    // succeeded.
    if (ssh_pki_import_privkey_file(a.key.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK)
        die("key");
    if (ssh_userauth_publickey(s, nullptr, key) != SSH_AUTH_SUCCESS)
        die(std::string("auth: ") + ssh_get_error(s));
    ssh_key_free(key);
    return s;
}

// libssh: reads with sftp_async_read_begin/sftp_async_read (a window of
// requests); writes with sftp_write, which waits for each status (0.10 has
// no asynchronous write), so the chunk size is all there is to tune.
void runLibssh(const Args &a)
{
    ssh_session s = connectLibssh(a);
    sftp_session sftp = sftp_new(s);
    if (!sftp || sftp_init(sftp) != SSH_OK)
        die("sftp");
    // Counts payload bytes only. Login and SFTP setup happen before t0, so only the transfer is
    // timed.
    uint64_t total = 0;
    std::vector<char> buffer(a.chunk);
    const double t0 = now();
    if (a.dir == "get") {
        sftp_file f = sftp_open(sftp, a.remote.c_str(), O_RDONLY, 0);
        if (!f)
            die("open remote");
        int out = ::open(a.local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Request ids in the order they were sent. The oldest is always collected first, so data
        // reaches the local file in file order.
        std::deque<int> ids;
        bool eof = false;
        while (true) {
            // Tops the window up to INFLIGHT outstanding reads before waiting on one. After end of
            // file no new requests go out, and the loop only drains the ones already sent.
            while (!eof && int(ids.size()) < a.inflight) {
                int id = sftp_async_read_begin(f, uint32_t(a.chunk));
                if (id < 0)
                    die("read begin");
                ids.push_back(id);
            }
            // The loop ends only when end of file was seen and every outstanding request has been
            // collected.
            if (ids.empty())
                break;
            // Blocks until the oldest request's reply arrives; a reply holds at most CHUNK bytes.
            int n = sftp_async_read(f, buffer.data(), uint32_t(a.chunk), uint32_t(ids.front()));
            ids.pop_front();
            if (n < 0)
                die(std::string("read: ") + ssh_get_error(s));
            // 0 means end of file. The remaining ids are still collected so that their replies are
            // consumed.
            if (n == 0) {
                eof = true;
                continue;
            }
            if (::write(out, buffer.data(), size_t(n)) != n)
                die("write local");
            // Requests sent past the end come back empty and are taken by the branch above. For
            // example, 100000 bytes at CHUNK 32768 give three full replies and one of 1696 bytes.
            total += uint64_t(n);
            // A short read in the middle would need a re-request at its
            // offset; OpenSSH's server answers full chunks until the end.
            if (size_t(n) < a.chunk)
                eof = true;
        }
        ::close(out);
        sftp_close(f);
    } else {
        sftp_file f = sftp_open(sftp, a.remote.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!f)
            die("open remote");
        int in = ::open(a.local.c_str(), O_RDONLY);
        ssize_t n;
        // The loop stops at end of file or when a local read fails. Each sftp_write finishes
        // before the next local read, so only one write is ever outstanding.
        while ((n = ::read(in, buffer.data(), a.chunk)) > 0) {
            if (sftp_write(f, buffer.data(), size_t(n)) != n)
                die(std::string("write: ") + ssh_get_error(s));
            total += uint64_t(n);
        }
        ::close(in);
        sftp_close(f);
    }
    // Timing stops after the remote file is closed, so the close's round trip is counted.
    const double t1 = now();
    // Reports the negotiated client-to-server cipher.
    report(a, t1 - t0, total, ssh_get_cipher_out(s));
    sftp_free(sftp);
    ssh_disconnect(s);
    ssh_free(s);
}

// libssh2: its read and write keep requests in flight by themselves (the
// read ahead grows with the buffer given, writes split the buffer into
// 30000-byte requests sent at once), so the buffer size is the window.
void runLibssh2(const Args &a)
{
    libssh2_init(0);
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(a.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        die("connect");
    LIBSSH2_SESSION *s = libssh2_session_init();
    // The same cipher preference is set in both directions; an empty CIPHER keeps the defaults.
    if (!a.cipher.empty()) {
        libssh2_session_method_pref(s, LIBSSH2_METHOD_CRYPT_CS, a.cipher.c_str());
        libssh2_session_method_pref(s, LIBSSH2_METHOD_CRYPT_SC, a.cipher.c_str());
    }
    if (libssh2_session_handshake(s, sock) != 0)
        die("handshake");
    // No public-key file and no passphrase are given, only the private key file.
    if (libssh2_userauth_publickey_fromfile(s, a.user.c_str(), nullptr, a.key.c_str(), nullptr) != 0) {
        char *msg = nullptr;
        // Takes the library's last error text so the failure message can show it.
        libssh2_session_last_error(s, &msg, nullptr, 0);
        die(std::string("auth: ") + msg);
    }
    LIBSSH2_SFTP *sftp = libssh2_sftp_init(s);
    if (!sftp)
        die("sftp");
    uint64_t total = 0;
    // One call is given the whole CHUNK × INFLIGHT buffer, e.g. 32768 × 64 = 2097152 bytes, so the
    // library's own pipelining sees the full window.
    const size_t window = a.chunk * size_t(a.inflight);
    std::vector<char> buffer(window);
    const double t0 = now();
    if (a.dir == "get") {
        LIBSSH2_SFTP_HANDLE *f = libssh2_sftp_open(sftp, a.remote.c_str(), LIBSSH2_FXF_READ, 0);
        if (!f)
            die("open remote");
        int out = ::open(a.local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t n;
        // Reads until 0 at end of file. A negative return is an error code and is checked after
        // the loop.
        while ((n = libssh2_sftp_read(f, buffer.data(), buffer.size())) > 0) {
            if (::write(out, buffer.data(), size_t(n)) != n)
                die("write local");
            total += uint64_t(n);
        }
        if (n < 0)
            die("read");
        ::close(out);
        libssh2_sftp_close(f);
    } else {
        LIBSSH2_SFTP_HANDLE *f = libssh2_sftp_open(sftp, a.remote.c_str(),
                                                   LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644);
        if (!f)
            die("open remote");
        int in = ::open(a.local.c_str(), O_RDONLY);
        ssize_t n;
        // Each local read fills up to the window. libssh2_sftp_write may take less than it was
        // given, so the inner loop sends the rest until the whole read is out.
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
            ssize_t done = 0;
            while (done < n) {
                ssize_t w = libssh2_sftp_write(f, buffer.data() + done, size_t(n - done));
                if (w < 0)
                    die("write");
                done += w;
            }
            total += uint64_t(n);
        }
        ::close(in);
        libssh2_sftp_close(f);
    }
    const double t1 = now();
    // Reports the client-to-server cipher the session negotiated.
    report(a, t1 - t0, total, libssh2_session_methods(s, LIBSSH2_METHOD_CRYPT_CS));
    // SFTP is shut down before the session disconnects and is freed. The socket is closed last,
    // because the session used it until then.
    libssh2_sftp_shutdown(sftp);
    libssh2_session_disconnect(s, "bye");
    libssh2_session_free(s);
    ::close(sock);
}


// Our own SFTP requests over a libssh channel (the subsystem opened by hand):
// a window of INFLIGHT reads or writes of CHUNK bytes, replies matched by
// order. Shows what libssh's transport carries without its SFTP layer.
struct RawSftp {
    ssh_session s;
    ssh_channel ch;
    // Bytes received from the channel that have not yet been returned as packets; bytes before
    // inStart were already consumed.
    std::vector<unsigned char> in;
    size_t inStart = 0;
    // Id for the next request. Replies are matched by the order they arrive, not by this id.
    uint32_t nextId = 1;

    // Big-endian: 0x01020304 goes out as the bytes 01 02 03 04.
    static void put32(std::vector<unsigned char> &b, uint32_t v)
    {
        for (int i = 3; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    // High 32 bits first, then low, keeping big-endian order across all 8 bytes.
    static void put64(std::vector<unsigned char> &b, uint64_t v)
    {
        put32(b, uint32_t(v >> 32));
        put32(b, uint32_t(v));
    }
    // A 4-byte length and then the bytes, so "ab" becomes 00 00 00 02 'a' 'b'.
    static void putString(std::vector<unsigned char> &b, const void *data, size_t n)
    {
        put32(b, uint32_t(n));
        b.insert(b.end(), static_cast<const unsigned char *>(data), static_cast<const unsigned char *>(data) + n);
    }
    // The caller must make sure 4 bytes are readable at p.
    static uint32_t get32(const unsigned char *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

    // Frames the body with its 4-byte length. It then writes until the channel has taken every
    // byte, because ssh_channel_write may accept fewer bytes than asked.
    void send(const std::vector<unsigned char> &body)
    {
        std::vector<unsigned char> packet;
        put32(packet, uint32_t(body.size()));
        packet.insert(packet.end(), body.begin(), body.end());
        size_t done = 0;
        while (done < packet.size()) {
            int n = ssh_channel_write(ch, packet.data() + done, uint32_t(packet.size() - done));
            if (n < 0)
                die("channel write");
            done += size_t(n);
        }
    }
    // Next packet's body (type byte first).
    std::vector<unsigned char> receive()
    {
        while (true) {
            // A packet is returned only once its length field and whole body are buffered; a
            // length of 13 needs 17 bytes available.
            size_t avail = in.size() - inStart;
            if (avail >= 4) {
                uint32_t len = get32(in.data() + inStart);
                if (avail >= 4 + size_t(len)) {
                    std::vector<unsigned char> body(in.begin() + long(inStart + 4), in.begin() + long(inStart + 4 + len));
                    inStart += 4 + len;
                    // Consumed bytes are erased only after more than 1 MiB has piled up. This
                    // keeps the costly erase rare while still bounding the buffer.
                    if (inStart > (1 << 20)) {
                        in.erase(in.begin(), in.begin() + long(inStart));
                        inStart = 0;
                    }
                    return body;
                }
            }
            // libssh opens its receive window to the size asked for:
            // READBUF in the environment sets it (default 64 KiB).
            static std::vector<unsigned char> buf(std::getenv("READBUF") ? size_t(std::atol(std::getenv("READBUF"))) : 65536);
            // Blocking read of whatever the channel holds, up to the buffer size. 0 or an error
            // ends the process, even when a packet is only partly received.
            int n = ssh_channel_read(ch, buf.data(), uint32_t(buf.size()), 0);
            if (n <= 0)
                die("channel read");
            in.insert(in.end(), buf.data(), buf.data() + n);
        }
    }
    // Sends an open request with the path and flags, then expects a type 102 reply. In that reply
    // the 4 bytes at offset 5 give the handle length and the handle starts at offset 9; the handle
    // is returned for later requests.
    std::vector<unsigned char> open(const std::string &path, uint32_t flags)
    {
        std::vector<unsigned char> b {3};
        put32(b, nextId++);
        putString(b, path.data(), path.size());
        put32(b, flags);
        put32(b, 0);
        send(b);
        auto r = receive();
        // Any other reply type ends the process.
        if (r[0] != 102)
            die("raw open");
        uint32_t n = get32(r.data() + 5);
        return std::vector<unsigned char>(r.begin() + 9, r.begin() + 9 + n);
    }
};

void runRaw(const Args &a)
{
    ssh_session s = connectLibssh(a);
    RawSftp r {s, ssh_channel_new(s), {}, 0, 1};
    if (ssh_channel_open_session(r.ch) != SSH_OK || ssh_channel_request_subsystem(r.ch, "sftp") != SSH_OK)
        die("subsystem");
    // The first packet has type byte 1 and the value 3. Its reply is read and ignored before any
    // other request is sent.
    std::vector<unsigned char> init {1};
    RawSftp::put32(init, 3);
    r.send(init);
    r.receive();
    uint64_t total = 0;
    const double t0 = now();
    if (a.dir == "get") {
        auto handle = r.open(a.remote, 1);
        int out = ::open(a.local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Reads are requested at consecutive CHUNK offsets (0, 32768, 65536, …) without waiting.
        // The offset advances by CHUNK even if an earlier reply turns out short.
        uint64_t offset = 0;
        int pending = 0;
        bool eof = false;
        while (true) {
            // Keeps up to INFLIGHT read requests outstanding and stops adding new ones after end
            // of file.
            while (!eof && pending < a.inflight) {
                std::vector<unsigned char> b {5};
                RawSftp::put32(b, r.nextId++);
                RawSftp::putString(b, handle.data(), handle.size());
                RawSftp::put64(b, offset);
                RawSftp::put32(b, uint32_t(a.chunk));
                r.send(b);
                offset += a.chunk;
                ++pending;
            }
            if (pending == 0)
                break;
            // Replies are taken in the order the requests were sent, one for each pending request.
            auto reply = r.receive();
            --pending;
            // A type 101 reply is taken as the end of the file; the other outstanding requests are
            // still drained.
            if (reply[0] == 101) {
                eof = true;
                continue;
            }
            // In a data reply the length is at offset 5 and the data starts at offset 9.
            uint32_t n = RawSftp::get32(reply.data() + 5);
            if (::write(out, reply.data() + 9, n) != ssize_t(n))
                die("write local");
            total += n;
            // A reply shorter than CHUNK is taken as the last one. Requests already sent past it
            // are still received.
            if (n < a.chunk)
                eof = true;
        }
        ::close(out);
    } else {
        auto handle = r.open(a.remote, 2 | 8 | 16);
        int in = ::open(a.local.c_str(), O_RDONLY);
        std::vector<char> buffer(a.chunk);
        uint64_t offset = 0;
        int pending = 0;
        bool eof = false;
        while (true) {
            while (!eof && pending < a.inflight) {
                // Each new request reads the next local chunk and sends it at the running offset,
                // so up to INFLIGHT writes are outstanding before the first reply is read.
                ssize_t n = ::read(in, buffer.data(), a.chunk);
                if (n <= 0) {
                    eof = true;
                    break;
                }
                std::vector<unsigned char> b {6};
                RawSftp::put32(b, r.nextId++);
                RawSftp::putString(b, handle.data(), handle.size());
                RawSftp::put64(b, offset);
                RawSftp::putString(b, buffer.data(), size_t(n));
                r.send(b);
                offset += uint64_t(n);
                // Counts bytes when they are sent, but the timing still waits for every reply
                // before it stops.
                total += uint64_t(n);
                ++pending;
            }
            if (pending == 0)
                break;
            auto reply = r.receive();
            --pending;
            // Each reply must be type 101 with the value 0 at offset 5; anything else ends the
            // run.
            if (reply[0] != 101 || RawSftp::get32(reply.data() + 5) != 0)
                die("raw write refused");
        }
        ::close(in);
    }
    const double t1 = now();
    report(a, t1 - t0, total, ssh_get_cipher_out(s));
    ssh_disconnect(s);
    ssh_free(s);
}

} // namespace

int main(int argc, char **argv)
{
    // Seven arguments are needed after the program name. CHUNK, INFLIGHT and CIPHER are
    // positional, so giving CIPHER also needs the two before it.
    if (argc < 8)
        die("usage: ssh_libraries libssh|libssh-raw|libssh2 get|put PORT USER KEY REMOTE LOCAL [CHUNK] [INFLIGHT] [CIPHER]");
    Args a;
    a.lib = argv[1];
    a.dir = argv[2];
    a.port = std::atoi(argv[3]);
    a.user = argv[4];
    a.key = argv[5];
    a.remote = argv[6];
    a.local = argv[7];
    if (argc > 8)
        a.chunk = size_t(std::atol(argv[8]));
    if (argc > 9)
        a.inflight = std::atoi(argv[9]);
    if (argc > 10)
        a.cipher = argv[10];
    // Any LIB value other than libssh or libssh-raw runs libssh2.
    if (a.lib == "libssh")
        runLibssh(a);
    else if (a.lib == "libssh-raw")
        runRaw(a);
    else
        runLibssh2(a);
    return 0;
}
