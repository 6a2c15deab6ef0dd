#include "plugins/filetransfer/IMFTP.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/sys/Path.h"
#include "plugins/filetransfer/FileName.h"


IMFTP::IMFTP(const std::string& path, int role, FTPObserver* observer, DWORD resumeOffset, int granularity)
    : m_path(path),
      m_role(role),
      m_observer(observer),
      m_resumeOffset(resumeOffset),
      m_timer(std::make_unique<GenTimer>(this, granularity)) {}

IMFTP::~IMFTP() {
  m_timer->Stop();
  CloseFile();
}

bool IMFTP::Start() {
  std::shared_ptr<IMFTP> self = weak_from_this().lock();
  if (!self) return false;
  int expected = STATE_CREATED;
  if (!m_state.compare_exchange_strong(expected, STATE_RUNNING)) return false;
  m_timer->Start();
  // The thread holds the engine while it runs; its last reference may be
  // the one it drops here, and the engine then ends on its own thread.
  const bool started = m_thread.Start([this, self]() mutable {
    m_threadId = plat::GetCurrentThreadId();
    Run();
    self.reset();
  });
  if (!started) {
    End();
    return false;
  }
  m_threadId = m_thread.Id();
  return true;
}

void IMFTP::Stop() {
  const DWORD id = m_threadId.load();
  if (id == 0) return;
  plat::PostThreadMessage(id, WM_FTP_STOP);
  if (plat::GetCurrentThreadId() != id) m_thread.Join(INFINITE);
}

void IMFTP::Receive(const char* data, unsigned length) {
  if (m_state.load() != STATE_RUNNING) return;
  std::unique_ptr<FTPPacket> packet = FTPPacket::Decode(data, length);
  if (!packet) return;
  std::lock_guard<std::mutex> g(m_postLock);
  if (m_closed || m_state.load() != STATE_RUNNING) return;
  if (plat::PostThreadMessage(m_threadId.load(), WM_FTP_PACKET, 0, reinterpret_cast<LPARAM>(packet.get())))
    packet.release();
}

void IMFTP::OnTimer(UINT id) {
  const DWORD thread = m_threadId.load();
  if (id == TIMER_RESEND) {
    if (m_state.load() == STATE_RUNNING) plat::PostThreadMessage(thread, WM_FTP_RESEND);
  } else if (id == TIMER_IDLE) {
    plat::PostThreadMessage(thread, WM_FTP_TIMEOUT, ABORT_TIMEOUT);
  }
}

void IMFTP::Run() {
  // Only this thread touches the file: the sender opens it here too.
  std::this_thread::sleep_for(std::chrono::milliseconds(START_DELAY));
  if (m_role == ROLE_SENDER && m_state.load() == STATE_RUNNING) SendFileInfo();
  plat::ThreadMessage msg;
  while (m_state.load() == STATE_RUNNING) {
    if (plat::GetMessage(msg) != plat::kGetMessageOk) break;
    Handle(msg);
  }
  // Told to quit: the blocks still queued, which the layer has acknowledged
  // to the peer already, are written first; then it ends as a stop does.
  if (m_state.load() == STATE_RUNNING && m_role == ROLE_RECEIVER) {
    while (m_state.load() == STATE_RUNNING && plat::PeekMessage(msg)) {
      if (msg.message == WM_FTP_STOP) break;
      if (msg.message == WM_FTP_PACKET) Handle(msg);
    }
  }
  if (m_state.load() == STATE_RUNNING) End();
  {
    std::lock_guard<std::mutex> g(m_postLock);
    m_closed = true;
  }
  // Packets posted before the end are the thread's to delete.
  while (plat::PeekMessage(msg))
    if (msg.message == WM_FTP_PACKET) delete reinterpret_cast<FTPPacket*>(msg.lParam);
}

void IMFTP::Handle(const plat::ThreadMessage& msg) {
  switch (msg.message) {
    case WM_FTP_PACKET: {
      std::unique_ptr<FTPPacket> packet(reinterpret_cast<FTPPacket*>(msg.lParam));
      if (!packet) break;
      if (m_role == ROLE_SENDER) {
        OnSenderPacket(*packet);
      } else {
        OnReceiverPacket(*packet);
      }
      break;
    }
    case WM_FTP_RESEND:
      SendLast();
      break;
    case WM_FTP_TIMEOUT: {
      // A packet that came while the time-out was on its way ends the
      // silence: it is handled (and the time-out armed again) instead.
      plat::ThreadMessage next;
      if (plat::PeekMessage(next, false) && next.message == WM_FTP_PACKET) break;
      Abort(static_cast<WORD>(msg.wParam));
      break;
    }
    case WM_FTP_STOP:
      if (m_state.load() == STATE_RUNNING) End();
      break;
    default:
      break;
  }
}

void IMFTP::SendFileInfo() {
  std::string native;
  struct stat st {};
  // A folder opens for reading as well: only a regular file is sent.
  if (plat::NativePath(m_path, native)) m_fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull) {
    // The size field cannot describe 4 GiB or more.
    Abort(ABORT_FILE);
    return;
  }
  m_fileSize = static_cast<DWORD>(st.st_size);
  m_next = 0;
  m_last = FTPPacket::FileInfo(ferrovo::BareFileName(m_path), m_fileSize);
  SendLast();
  m_timer->SetTimer(TIMER_RESEND, RESEND_PERIOD);
  m_timer->SetTimer(TIMER_IDLE, IDLE_PERIOD);
}

void IMFTP::OnSenderPacket(const FTPPacket& packet) {
  m_timer->SetTimer(TIMER_IDLE, IDLE_PERIOD);
  if (packet.Type() == FTPPacket::TYPE_ACK) {
    const DWORD s = packet.Sequence();
    if (s == m_next) {
      if (m_lastBlock) {
        Complete();
        return;
      }
      if (s == 0) {
        // The peer's offset, but never past the end: reading from beyond it
        // would report more than the whole file.
        const DWORD offset = std::min(packet.ResumeOffset(), m_fileSize);
        if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
          Abort(ABORT_FILE);
          return;
        }
        m_bytesDone = offset;
      }
      SendNextBlock();
      if (m_state.load() != STATE_RUNNING) return;
      m_timer->SetTimer(TIMER_RESEND, RESEND_PERIOD);
    } else if (s + 1 == m_next) {
      SendLast();
      m_timer->SetTimer(TIMER_RESEND, RESEND_PERIOD);
    }
  } else if (packet.Type() == FTPPacket::TYPE_ABORT) {
    Abort(packet.Reason());
  }
}

long IMFTP::ReadFileData(char* buffer, unsigned size) {
  unsigned done = 0;
  // A short read that is not the end of the file would pass for the last block.
  while (done < size) {
    const ssize_t n = ::read(m_fd, buffer + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<unsigned>(n);
  }
  return static_cast<long>(done);
}

void IMFTP::SendNextBlock() {
  ++m_next;
  m_last = FTPPacket::DataBlock(m_next);
  const long n = ReadFileData(m_last->DataArea(), FTPPacket::MAX_DATA);
  if (n < 0) {
    // Not the end of the file: a short block would end the transfer as if
    // the whole file had gone.
    Abort(ABORT_FILE);
    return;
  }
  m_last->AddData(static_cast<unsigned>(n));
  SendLast();
  m_bytesDone += static_cast<DWORD>(n);
  ReportProgress();
  if (static_cast<unsigned long>(n) < FTPPacket::MAX_DATA) m_lastBlock = true;
}

bool IMFTP::OpenReceiverFile() {
  // Without a path of its own the engine writes nothing: the peer's name is
  // no place to put a file.
  if (m_path.empty()) return false;
  std::string native;
  if (!plat::NativePath(m_path, native)) return false;
  if (m_resumeOffset != 0) {
    m_fd = ::open(native.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_fd >= 0 && ::lseek(m_fd, 0, SEEK_END) < 0) CloseFile();
  } else {
    m_fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  return m_fd >= 0;
}

void IMFTP::OnReceiverPacket(const FTPPacket& packet) {
  m_timer->SetTimer(TIMER_IDLE, IDLE_PERIOD);
  switch (packet.Type()) {
    case FTPPacket::TYPE_FILEINFO:
      CloseFile();
      if (!OpenReceiverFile()) {
        Abort(ABORT_FILE);
        return;
      }
      m_bytesDone = m_resumeOffset;
      m_fileSize = packet.FileSize();
      m_last = FTPPacket::Ack0(m_resumeOffset);
      m_next = 1;
      SendLast();
      m_timer->SetTimer(TIMER_RESEND, RESEND_PERIOD);
      break;
    case FTPPacket::TYPE_DATA: {
      // Blocks before any file information have nowhere to go.
      if (m_fd < 0) return;
      const DWORD s = packet.Sequence();
      if (s == m_next) {
        WriteBlock(packet);
        if (m_state.load() != STATE_RUNNING) return;
        m_last = FTPPacket::Ack(m_next);
        ++m_next;
        SendLast();
      } else if (s + 1 == m_next) {
        SendLast();
      }
      m_timer->SetTimer(TIMER_RESEND, RESEND_PERIOD);
      break;
    }
    case FTPPacket::TYPE_ABORT:
      Abort(packet.Reason());
      break;
    default:
      break;
  }
}

void IMFTP::WriteBlock(const FTPPacket& packet) {
  const char* data = packet.Data();
  unsigned left = packet.DataLength();
  while (left > 0) {
    const ssize_t n = ::write(m_fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // What was written stays: the transfer can be resumed from it.
      Abort(ABORT_FILE);
      return;
    }
    data += n;
    left -= static_cast<unsigned>(n);
  }
  m_bytesDone += packet.DataLength();
  ReportProgress();
  if (packet.DataLength() == FTPPacket::MAX_DATA) return;
  // The last block: its acknowledgement goes five times, as nothing answers it.
  m_lastBlock = true;
  m_last = FTPPacket::Ack(m_next);
  for (int i = 0; i < 5; ++i) SendLast();
  Complete();
}

void IMFTP::ReportProgress() {
  if (!m_observer) return;
  if (m_fileSize == 0) {
    m_observer->OnProgress(1, 1);
    return;
  }
  double percent = static_cast<double>(m_bytesDone) / m_fileSize * 100.0;
  // A peer that sends more than it announced must not overflow the figure.
  if (percent > 4294967295.0) percent = 4294967295.0;
  m_observer->OnProgress(m_bytesDone, static_cast<unsigned>(percent));
}

void IMFTP::SendLast() {
  if (m_last && m_lower) m_lower->Receive(m_last->Bytes(), m_last->Length());
}

void IMFTP::End() {
  CloseFile();
  m_state = STATE_ENDED;
  m_timer->Stop();
}

void IMFTP::Complete() {
  if (m_state.load() != STATE_RUNNING) return;
  End();
  if (m_observer) m_observer->OnComplete();
}

void IMFTP::Abort(WORD reason) {
  if (m_state.load() != STATE_RUNNING) return;
  End();
  if (m_observer) m_observer->OnAbort(reason);
}

void IMFTP::CloseFile() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}
