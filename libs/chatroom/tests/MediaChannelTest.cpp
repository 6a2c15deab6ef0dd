// The media channel of type-2 rooms against the media server double: the
// media packets as they leave (built by hand for comparison), the index rules,
// refusing frames that do not fit, delivery only in the room, switching the
// server, and two members of one room exchanging audio and video.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "libs/chatroom/tests/MediaTestSupport.h"

namespace {

using namespace mediatest;

constexpr DWORD kRoom = 7002;
constexpr DWORD kUserA = 50011;
constexpr DWORD kUserB = 50012;

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. Since 7 and 256 share no
// factor, the pattern repeats only after 256 bytes, and a shifted, cut or swapped frame shows up
// when compared.
Bytes Payload(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}
// The pointer holds as long as the vector lives and is not resized.
const char* Data(const Bytes& b) { return reinterpret_cast<const char*>(b.data()); }

class MediaChannelTest : public MediaFixture {
 protected:
  // A type-2 client in the room with `media` as its one media server.
  std::unique_ptr<RoomClient> Join(DWORD user, WORD flevel, mediaserver::MediaServerDouble& server) {
    auto client = std::make_unique<RoomClient>(2, kRoom, user);
    EXPECT_TRUE(client->Open(flevel));
    // Taken before the logon reply goes in, so probes that an earlier client sent to the same
    // double are already part of this count when FinishProbe gets it.
    const size_t before = server.ProbesReceived();
    // The reply names the double as the one media server, which sets off the probe. The channel is
    // not usable until that probe has ended, so a client is returned only after FinishProbe.
    EXPECT_TRUE(client->Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(2, 1, server.Port(), {{server.Address(), 0}})));
    EXPECT_TRUE(client->FinishProbe(server, before));
    return client;
  }
  // The session the double learned for a user from the channel's hello.
  uint32_t SessionOf(mediaserver::MediaServerDouble& server, DWORD user) {
    for (const mediaserver::Member& m : server.Members())
      if (m.userId == user) return m.session;
    // Zero means that the double has not seen this user yet. The hello travels on its own time, so
    // a caller must first wait for the session or for media from that user.
    return 0;
  }
  // The expected media datagram, by hand.
  static Bytes MediaPacket(uint32_t session, DWORD user, uint16_t command, uint16_t index, const Bytes& payload) {
    // The sender's id appears twice: once in the head and again, big-endian, in front of the
    // payload. The sequence field is 0, and the index comes last in the head.
    return Cat(Head(1, kRoom, user, session, command, 0, index), Cat(Be32(user), payload));
  }
  bool WaitMedia(mediaserver::MediaServerDouble& server, size_t n) {
    // This waits for at least n packets. A test that needs an exact number has to check the size
    // itself.
    return WaitFor([&] { return server.MediaReceived().size() >= n; });
  }
};

TEST_F(MediaChannelTest, ConnectsToTheProbedServerAndSaysSo) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start(0, "127.0.0.6"));
  auto client = Join(kUserA, 1, media);
  EXPECT_EQ((std::vector<std::string>{"7002 127.0.0.6"}), listener.Servers());
  EXPECT_EQ("127.0.0.6", client->connection->GetCurAVSer());
  ASSERT_TRUE(WaitFor([&] { return SessionOf(media, kUserA) != 0; }));
  // The connect's one hello comes before any keep-alive.
  const uint32_t session = SessionOf(media, kUserA);
  const Bytes hello = Head(1, kRoom, kUserA, session, CHAT_CMD_ACK, 0, 0);
  // Each call scans all datagrams received so far, so the count also covers those that came before
  // the lambda was made.
  auto countOf = [&](auto match) {
    size_t n = 0;
    for (const Bytes& d : media.Datagrams()) n += match(d) ? 1 : 0;
    return n;
  };
  // One millisecond past the interval makes a keep-alive due. Its arrival gives the count of
  // hellos below a point in time after the connect.
  plat::TestClock::Advance(ChatChannel::KEEP_ALIVE_INTERVAL + 1);
  ASSERT_TRUE(WaitFor([&] {
    // Bytes 14 and 15 are the command, high byte first. The length of 21 and the last byte, 2,
    // complete the match for a keep-alive.
    return countOf([&](const Bytes& d) { return d.size() == 21 && d[14] == 0 && d[15] == CHAT_CMD_KEEP_ALIVE && d[20] == 2; }) > 0;
  }));
  // The hello is compared byte for byte, so a second one for the same session would make the count
  // 2.
  EXPECT_EQ(countOf([&](const Bytes& d) { return d == hello; }), 1u);
}

TEST_F(MediaChannelTest, AudioIndexRulesOfTheTwoFlevels) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start());
  const Bytes frame = Payload(40, 1);
  {
    // The block closes this client before the flevel 2 part starts with its own server and user.
    auto client = Join(kUserA, 1, media);
    for (unsigned index : {0u, 1u, 2u, 9u})
      EXPECT_EQ(CHAT_RESULT_SENT, client->connection->SendChatAudio(0, kUserA, Data(frame), 40, index));
    ASSERT_TRUE(WaitMedia(media, 4));
    const uint32_t session = SessionOf(media, kUserA);
    // With flevel 1 the index given by the caller does not matter for audio: 0, 1, 2 and 9 all
    // leave as index 1.
    for (const Bytes& d : media.MediaReceived()) EXPECT_EQ(MediaPacket(session, kUserA, 770, 1, frame), d);
  }
  mediaserver::MediaServerDouble media2;
  ASSERT_TRUE(media2.Start());
  auto client = Join(kUserB, 2, media2);
  // Drops what the first client and this Join reported, so that the frame counts below belong to
  // the flevel 2 sends alone.
  listener.Clear();
  // With flevel 2 an index of 2 is refused before anything happens, while index 1 is accepted
  // below and leaves as index 2.
  EXPECT_EQ(CHAT_RESULT_NO_MEDIA_CHANNEL, client->connection->SendChatAudio(1, kUserB, Data(frame), 40, 2));
  EXPECT_TRUE(listener.Frames().empty());  // no echo either
  EXPECT_EQ(CHAT_RESULT_SENT, client->connection->SendChatAudio(1, kUserB, Data(frame), 40, 1));
  // No wait is needed here, because the echo is delivered before SendChatAudio returns. It is
  // marked as audio and carries the sender's own id.
  ASSERT_EQ(1u, listener.Frames().size());  // the echo
  EXPECT_EQ((Frame{false, kRoom, kUserB, frame}), listener.Frames()[0]);
  ASSERT_TRUE(WaitMedia(media2, 1));
  EXPECT_EQ(MediaPacket(SessionOf(media2, kUserB), kUserB, 770, 2, frame), media2.MediaReceived()[0]);
}

TEST_F(MediaChannelTest, VideoAndMediaDataIndexBytes) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start());
  auto client = Join(kUserA, 1, media);
  const Bytes frame = Payload(100, 3);
  EXPECT_EQ(CHAT_RESULT_SENT, client->connection->SendChatVideo(0, kUserA, Data(frame), 100, 300));
  // The second argument picks the command: 1 goes out as 770, like audio, and 2 as 771, like
  // video.
  EXPECT_EQ(CHAT_RESULT_SENT, client->connection->SendMediaData(0, 1, 0, Data(frame), 100, 0x1FF));
  EXPECT_EQ(CHAT_RESULT_SENT, client->connection->SendMediaData(0, 2, 0, Data(frame), 100, 7));
  ASSERT_TRUE(WaitMedia(media, 3));
  const uint32_t session = SessionOf(media, kUserA);
  const std::vector<Bytes> got = media.MediaReceived();
  EXPECT_EQ(MediaPacket(session, kUserA, 771, 44, frame), got[0]);  // 300 & 0xFF
  // 0x1FF is cut to its low byte, 0xFF. Although this is command 770 with flevel 1, the fixed
  // index 1 of SendChatAudio does not apply to SendMediaData.
  EXPECT_EQ(MediaPacket(session, kUserA, 770, 0xFF, frame), got[1]);
  EXPECT_EQ(MediaPacket(session, kUserA, 771, 7, frame), got[2]);
}

TEST_F(MediaChannelTest, FrameTooLargeForOneDatagramIsRefusedAndTheLargestGoesWhole) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start());
  auto client = Join(kUserA, 1, media);
  // The peer is there to receive: the double passes A's frame on to it, and that delivery is what
  // the listener records under A's id.
  auto peer = Join(kUserB, 1, media);
  // One byte over the limit and exactly at the limit, so that a comparison off by one in either
  // direction fails the test.
  const Bytes tooLarge = Payload(CChatMediaChannel::MAX_MEDIA_PAYLOAD + 1, 5);
  const Bytes largest = Payload(CChatMediaChannel::MAX_MEDIA_PAYLOAD, 9);
  EXPECT_EQ(CChatMediaChannel::MEDIA_REFUSED,
            client->connection->SendChatAudio(0, kUserA, Data(tooLarge), static_cast<unsigned>(tooLarge.size()), 0));
  EXPECT_EQ(CChatMediaChannel::MEDIA_REFUSED,
            client->connection->SendChatVideo(0, kUserA, Data(tooLarge), static_cast<unsigned>(tooLarge.size()), 0));
  EXPECT_EQ(CHAT_RESULT_SENT,
            client->connection->SendChatVideo(0, kUserA, Data(largest), static_cast<unsigned>(largest.size()), 0));
  ASSERT_TRUE(WaitMedia(media, 1));
  ASSERT_TRUE(WaitFor([&] { return listener.From(kUserA).size() == 1; }));
  // The largest frame was sent after both refused ones and has already reached the peer. A total
  // of one packet therefore shows that the refused frames were neither sent nor split.
  EXPECT_EQ(1u, media.MediaReceived().size());
  // The full datagram is the head, the four bytes of the sender's id and the payload of
  // MAX_MEDIA_PAYLOAD bytes.
  EXPECT_EQ(1536u, media.MediaReceived()[0].size());
  EXPECT_EQ((Frame{true, kRoom, kUserA, largest}), listener.From(kUserA)[0]);
}

TEST_F(MediaChannelTest, MediaArrivingWhileLoggingInIsNotDelivered) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start());
  auto receiver = Join(kUserA, 1, media);
  auto sender = Join(kUserB, 1, media);
  const Bytes first = Payload(20, 1), second = Payload(20, 2);
  // Only the status changes and the media channel stays open, so the frame does arrive and it is
  // the status that keeps it from the listener.
  receiver->connection->SetConnectionStatus(CHAT_CONN_LOGGING_IN);
  EXPECT_EQ(CHAT_RESULT_SENT, sender->connection->SendChatAudio(0, kUserB, Data(first), 20, 0));
  ASSERT_TRUE(WaitMedia(media, 1));
  // The double has passed the first frame on. The answer to a keep-alive of
  // the receiver, sent after it on the same path, marks that the receiver has
  // looked at the frame, still logging in.
  auto keepAlivesOfReceiver = [&] {
    size_t n = 0;
    // Bytes 6 to 9 hold the user id, high byte first. Checking them keeps the sender's
    // keep-alives, which go to the same double, out of the count.
    for (const Bytes& d : media.Datagrams())
      n += (d.size() == 21 && d[14] == 0 && d[15] == CHAT_CMD_KEEP_ALIVE && Bytes(d.begin() + 6, d.begin() + 10) == Be32(kUserA)) ? 1 : 0;
    return n;
  };
  // Counted before the clock moves, because the receiver may have sent keep-alives earlier and the
  // wait below needs a new one.
  const size_t keepAlives = keepAlivesOfReceiver();
  plat::TestClock::Advance(ChatChannel::KEEP_ALIVE_INTERVAL + 1);
  // A pending count of 0 means that the new keep-alive has been answered as well as sent, which is
  // the point where the first frame must have been handled.
  ASSERT_TRUE(WaitFor([&] { return keepAlivesOfReceiver() > keepAlives && receiver->Media()->GetPendingCount() == 0; }));
  // The second frame, sent once the receiver is back in the room, is the one
  // it hears.
  receiver->connection->SetConnectionStatus(CHAT_CONN_IN_ROOM);
  EXPECT_EQ(CHAT_RESULT_SENT, sender->connection->SendChatAudio(0, kUserB, Data(second), 20, 0));
  ASSERT_TRUE(WaitFor([&] { return listener.From(kUserB).size() >= 1; }));
  // The whole list is compared, so the first frame must be absent altogether: it is not held back
  // and delivered once the receiver is in the room again.
  EXPECT_EQ((std::vector<Frame>{Frame{false, kRoom, kUserB, second}}), listener.From(kUserB));
}

TEST_F(MediaChannelTest, NotReadyWhileProbingAndNotInTheRoom) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start());
  RoomClient client(2, kRoom, kUserA);
  ASSERT_TRUE(client.Open(1));
  // The clock is not advanced after this, so the probe window stays open and no media channel has
  // been made when the sends below are tried.
  ASSERT_TRUE(client.Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(2, 1, media.Port(), {{media.Address(), 0}})));
  const char frame[] = "abc";
  EXPECT_EQ(CHAT_RESULT_MEDIA_NOT_READY, client.connection->SendChatAudio(0, kUserA, frame, 3, 0));
  EXPECT_EQ(CHAT_RESULT_MEDIA_NOT_READY, client.connection->SendChatVideo(0, kUserA, frame, 3, 0));
  client.connection->SetConnectionStatus(CHAT_CONN_LOGGING_IN);
  // There is still no channel, yet the result changes: being in the room is checked before the
  // media channel is.
  EXPECT_EQ(CHAT_RESULT_NOT_IN_ROOM, client.connection->SendChatAudio(0, kUserA, frame, 3, 0));
  EXPECT_EQ(CHAT_RESULT_NOT_IN_ROOM, client.connection->SendChatVideo(0, kUserA, frame, 3, 0));
  EXPECT_EQ(CHAT_RESULT_NOT_IN_ROOM, client.connection->SendMediaData(0, 1, 0, frame, 3, 0));
}

TEST_F(MediaChannelTest, KeepAliveEvery800MsUntilTheServerIsHeardThenEvery12000) {
  mediaserver::MediaServerDouble media;
  mediaserver::Switches silent;
  silent.answerHello = false;
  silent.answerKeepAlive = false;
  // Set before Start(), so that not even the first hello or keep-alive is answered. Probe answers
  // are left at their default, since Join needs the probe to succeed.
  media.SetSwitches(silent);
  ASSERT_TRUE(media.Start());
  auto client = Join(kUserA, 1, media);
  // Keep-alives sent, by sequence (a resend repeats one), and how often one
  // sequence went out.
  auto sends = [&] {
    // The size of this map is the number of different keep-alives, and each value tells how often
    // that one was sent. The sequence is read high byte first, so bytes 1 and 2 give 258.
    std::map<uint16_t, size_t> bySequence;
    for (const Bytes& d : media.Datagrams())
      if (d.size() == 21 && d[14] == 0 && d[15] == CHAT_CMD_KEEP_ALIVE && d[20] == 2)
        ++bySequence[static_cast<uint16_t>(d[16] << 8 | d[17])];
    return bySequence;
  };
  // The probe's 4000 ms make the first one due at once.
  ASSERT_TRUE(WaitFor([&] { return sends().size() == 1; }));
  // While the server stays unheard, every step of 800 ms brings exactly one new sequence. The test
  // waits for each before moving on, so that two steps cannot merge into one.
  plat::TestClock::Advance(800);
  ASSERT_TRUE(WaitFor([&] { return sends().size() == 2; }));
  plat::TestClock::Advance(800);
  ASSERT_TRUE(WaitFor([&] { return sends().size() == 3; }));

  mediaserver::Switches answering = silent;
  answering.answerKeepAlive = true;
  // Switched before the clock moves, so that the fourth keep-alive is the first one to be
  // answered.
  media.SetSwitches(answering);
  plat::TestClock::Advance(800);
  // The fourth is answered: three stay pending.
  ASSERT_TRUE(WaitFor([&] { return sends().size() == 4 && client->Media()->GetPendingCount() == 3; }));

  // The next tick resends the three unanswered ones but sends no new one.
  plat::TestClock::Advance(3001);
  // The map is ordered by sequence, so its first entry is the oldest keep-alive, and a value of 2
  // means that it was sent again.
  ASSERT_TRUE(WaitFor([&] { return sends().begin()->second == 2; }));
  // 3001 ms is well over 800, so a fifth sequence would be here if the answer had not already
  // lengthened the interval.
  EXPECT_EQ(sends().size(), 4u);
  // Together with the 3001 ms above this makes 12001 ms since the fourth keep-alive, one past the
  // long interval.
  plat::TestClock::Advance(12000 - 3001 + 1);
  EXPECT_TRUE(WaitFor([&] { return sends().size() == 5; }));
}

TEST_F(MediaChannelTest, BaseConnectionMakesChannelsByKind) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start());
  roomtest::TestConnection conn(kRoom, kUserA);
  EXPECT_EQ(nullptr, conn.CreateChannel(3, "Other", media.Port(), "127.0.0.1"));
  // The caller owns the channel. It is declared after the connection that made it, so it is also
  // destroyed first.
  std::unique_ptr<ChatChannel> channel(conn.CreateChannel(2, "Media", media.Port(), "127.0.0.1"));
  ASSERT_TRUE(channel);
  EXPECT_EQ(CHAT_CHANNEL_MEDIA, channel->GetKind());
  EXPECT_EQ(1, channel->GetVersion());
  // Opened this way a media channel says hello three times.
  const Bytes hello = Head(1, kRoom, kUserA, channel->GetSession(), CHAT_CMD_ACK, 0, 0);
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<Bytes> all = media.Datagrams();
    return std::count(all.begin(), all.end(), hello) == 3;
  }));
  channel->Stop();
}

TEST_F(MediaChannelTest, ChangeServerMovesTheMediaAndSaysSo) {
  mediaserver::MediaServerDouble first, second;
  ASSERT_TRUE(first.Start(0, "127.0.0.7"));
  // The two servers differ in address as well as port, so the listener's record can tell the old
  // one from the new.
  ASSERT_TRUE(second.Start(0, "127.0.0.8"));
  auto client = Join(kUserA, 1, first);
  client->connection->ChangeServer("127.0.0.8", second.Port());
  // The second entry is there without a wait, so ChangeServer reports the new server before it
  // returns.
  EXPECT_EQ((std::vector<std::string>{"7002 127.0.0.7", "7002 127.0.0.8"}), listener.Servers());
  EXPECT_EQ("127.0.0.8", client->connection->GetCurAVSer());
  const Bytes frame = Payload(30, 4);
  EXPECT_EQ(CHAT_RESULT_SENT, client->connection->SendChatAudio(0, kUserA, Data(frame), 30, 0));
  ASSERT_TRUE(WaitMedia(second, 1));
  EXPECT_EQ(MediaPacket(SessionOf(second, kUserA), kUserA, 770, 1, frame), second.MediaReceived()[0]);
  // The frame has already arrived at the second server, so a copy to the old one would mean that
  // the channel had not really moved.
  EXPECT_TRUE(first.MediaReceived().empty());
}

TEST_F(MediaChannelTest, TwoMembersExchangeAudioAndVideoInOrderAndIntact) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start());
  auto a = Join(kUserA, 1, media);
  auto b = Join(kUserB, 1, media);
  // The double has to know both members before either sends, because the frames of one are to be
  // passed on to the other from the first one on.
  ASSERT_TRUE(WaitFor([&] { return media.Members().size() == 2; }));

  std::vector<Frame> fromA, fromB;
  for (int i = 0; i < 40; ++i) {
    // Every third frame is video, 14 of the 40, so the two kinds alternate on one channel and
    // their common order is put to the test.
    const bool video = i % 3 == 0;
    // Lengths run from 1 to at most MAX_MEDIA_PAYLOAD, so no frame is empty or refused: i = 0
    // gives 1 byte and i = 10 gives 371.
    const Bytes fa = Payload(1 + (i * 37) % CChatMediaChannel::MAX_MEDIA_PAYLOAD, static_cast<uint8_t>(i));
    // The other direction uses other lengths, up to 300 bytes (i = 6 gives 318 % 300 + 1 = 19),
    // and other seeds, so a frame credited to the wrong sender would not match.
    const Bytes fb = Payload(1 + (i * 53) % 300, static_cast<uint8_t>(100 + i));
    const unsigned na = static_cast<unsigned>(fa.size()), nb = static_cast<unsigned>(fb.size());
    EXPECT_EQ(CHAT_RESULT_SENT, video ? a->connection->SendChatVideo(0, kUserA, Data(fa), na, 0)
                                      : a->connection->SendChatAudio(0, kUserA, Data(fa), na, 0));
    EXPECT_EQ(CHAT_RESULT_SENT, video ? b->connection->SendChatVideo(0, kUserB, Data(fb), nb, 0)
                                      : b->connection->SendChatAudio(0, kUserB, Data(fb), nb, 0));
    fromA.push_back(Frame{video, kRoom, kUserA, fa});
    fromB.push_back(Frame{video, kRoom, kUserB, fb});
  }
  ASSERT_TRUE(WaitFor([&] { return listener.From(kUserA).size() == 40 && listener.From(kUserB).size() == 40; }));
  // Comparing whole vectors checks kind, room, sender, bytes and order together.
  EXPECT_EQ(fromA, listener.From(kUserA));  // received by b
  EXPECT_EQ(fromB, listener.From(kUserB));  // received by a
}

}  // namespace
