/*
 * Sends commands through a RobotLink to a fake brick and compares what arrived: raw bytes, wheel
 * speeds, motor states, counters and recorded faults. The usual path is to send, wait until the
 * brick holds the expected number of messages, and only then read its records. Later tests make
 * the brick vanish or refuse commands or links, to pin down which error the sender gets and what
 * the brick has kept. The last ones check the fake itself, since the other results are worth no
 * more than its bookkeeping.
 */
#include "core/robot/robot_link.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/robot/robot_error.h"
#include "sim/fake_ev3_brick.h"

namespace vemora::ev3 {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 5s;  // only ever waited out when something is wrong

class RobotLinkTest : public ::testing::Test {
 protected:
  // Declared before the link because members are built in this order and destroyed in reverse: the
  // link needs a brick to connect to, and is gone before the brick is.
  FakeEv3Brick brick;
  RobotLink link{brick.connect()};

  // The brick has everything sent so far and found nothing wrong with it.
  void expect_received(std::size_t count) {
    // The count is the total since the brick was made, not since the last call. A failed ASSERT
    // returns from this helper only, so the calling test still runs on.
    ASSERT_TRUE(brick.wait_for_messages(count, patience)) << brick.messages().size();
    EXPECT_EQ(brick.messages().size(), count);
    EXPECT_TRUE(brick.faults().empty()) << ::testing::PrintToString(brick.faults());
  }
};

TEST_F(RobotLinkTest, DrivesEachClassThenStops) {
  for (int class_number = 1; class_number <= 4; ++class_number) {
    link.react(class_number);
  }
  link.stop();
  expect_received(5);
  // One pair per react() in class order: class 1 holds both wheels still, 2 and 3 turn them
  // against each other, 4 drives both at 100. The stop adds no pair; it is counted apart in
  // stops().
  EXPECT_EQ(brick.drives(), (std::vector<WheelSpeeds>{{0, 0}, {-25, 25}, {25, -25}, {100, 100}}));
  EXPECT_EQ(brick.stops(), 1u);
  EXPECT_FALSE(brick.motor(PORT_A).running);
  EXPECT_FALSE(brick.motor(PORT_D).running);
  EXPECT_FALSE(brick.motor(PORT_B).running);

  // The bytes on the wire, framing and counters included.
  const std::vector<Bytes> on_the_wire = {
      {0x10, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xA5, 0x00, 0x01, 0x00, 0xA5, 0x00, 0x08, 0x00,
       0xA6, 0x00, 0x09},
      {0x10, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xA5, 0x00, 0x01, 0x27, 0xA5, 0x00, 0x08, 0x19,
       0xA6, 0x00, 0x09},
      {0x10, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0xA5, 0x00, 0x01, 0x19, 0xA5, 0x00, 0x08, 0x27,
       0xA6, 0x00, 0x09},
      {0x12, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0xA5, 0x00, 0x01,
       0x81, 0x64, 0xA5, 0x00, 0x08, 0x81, 0x64, 0xA6, 0x00, 0x09},
      {0x09, 0x00, 0x04, 0x00, 0x80, 0x00, 0x00, 0xA3, 0x00, 0x09, 0x00},
  };
  const auto messages = brick.messages();
  for (std::size_t i = 0; i < on_the_wire.size(); ++i) {
    EXPECT_EQ(messages[i].bytes, on_the_wire[i]) << "message " << i;
  }
}

TEST_F(RobotLinkTest, MoveSendsRoundedSpeedsAndRunsBothMotors) {
  link.move(25, 50);
  link.move(25, -150);
  expect_received(2);
  // Both results fit 25 * (100 - |second argument|) / 100 for the slowed wheel: 50 gives 12.5,
  // sent as 12, and -150 gives -12.5, sent as -12. The sign of the second argument picks which
  // wheel is slowed.
  EXPECT_EQ(brick.drives(), (std::vector<WheelSpeeds>{{25, 12}, {-12, 25}}));
  EXPECT_EQ(brick.motor(PORT_A).speed, -12);
  EXPECT_TRUE(brick.motor(PORT_A).running);
  EXPECT_TRUE(brick.motor(PORT_D).running);
  EXPECT_FALSE(brick.motor(PORT_C).running);
}

TEST_F(RobotLinkTest, EveryPredictionSendsAlsoTheSameClassAgain) {
  link.react(4);
  link.react(4);
  link.react(7);  // outside the table: held still
  expect_received(3);
  // The repeated class has its own entry, so the link does not drop a command that equals the one
  // before.
  EXPECT_EQ(brick.drives(), (std::vector<WheelSpeeds>{{100, 100}, {100, 100}, {0, 0}}));
}

TEST(RobotLinkCounter, RisesPerMessageAndWrapsAtSixteenBits) {
  FakeEv3Brick brick;
  // Starting two below the wrap lets three messages cross it: 0xFFFE, 0xFFFF, then 0.
  RobotLink link(brick.connect(), 0xFFFE);
  link.react(1);
  link.stop();
  // A command without operations is still a whole message and uses up a counter value.
  link.send_direct_command(Bytes{});
  ASSERT_TRUE(brick.wait_for_messages(3, patience));
  const auto messages = brick.messages();
  EXPECT_EQ(messages[0].command.counter, 0xFFFE);
  EXPECT_EQ(messages[1].command.counter, 0xFFFF);
  EXPECT_EQ(messages[2].command.counter, 0x0000);
  EXPECT_TRUE(messages[2].operations.empty());
}

TEST(RobotLinkThreads, MessagesFromTwoThreadsNeverInterleave) {
  FakeEv3Brick brick;
  RobotLink link(brick.connect());
  constexpr int per_thread = 300;
  // The link is captured by reference, so both threads must be joined before it goes out of scope.
  // per_thread needs no capture, being a constant read only for its value.
  auto drive = [&link](int class_number) {
    for (int i = 0; i < per_thread; ++i) link.react(class_number);
  };
  std::thread first(drive, 2);
  std::thread second(drive, 4);
  first.join();
  second.join();
  ASSERT_TRUE(brick.wait_for_messages(2 * per_thread, patience));
  EXPECT_TRUE(brick.faults().empty());
  std::set<std::uint16_t> counters;
  for (const auto& message : brick.messages()) counters.insert(message.command.counter);
  // 600 different unsigned values whose largest is 599 can only be 0 to 599, so no counter was
  // given out twice or skipped, whichever thread sent first.
  EXPECT_EQ(counters.size(), 2u * per_thread);
  EXPECT_EQ(*counters.rbegin(), 2 * per_thread - 1);
}

TEST_F(RobotLinkTest, VanishedBrickGivesTheErrorAndBreaksTheLink) {
  link.react(4);
  // Waits for the first message before the brick vanishes; otherwise the final count of 1 would
  // depend on timing.
  expect_received(1);
  brick.vanish();
  EXPECT_THROW(link.react(1), RobotError);
  EXPECT_TRUE(link.broken());
  try {
    link.stop();
    FAIL() << "a broken link sent again";
  } catch (const RobotError& error) {
    // The text tells the two errors apart: this one comes from the link remembering its failure,
    // not from a fresh attempt to send.
    EXPECT_NE(std::string(error.what()).find("failed earlier"), std::string::npos) << error.what();
  }
  EXPECT_THROW(brick.connect(), RobotError);
  EXPECT_EQ(brick.messages().size(), 1u);
}

TEST_F(RobotLinkTest, RefusingBrickGivesTheErrorAfterWhatItTook) {
  link.react(2);
  expect_received(1);
  brick.refuse_commands();
  EXPECT_THROW(link.react(3), RobotError);
  // A new link to a brick that refuses commands fails at its first command too.
  RobotLink again(brick.connect());
  EXPECT_THROW(again.stop(), RobotError);
  // Only the drive from before the refusal is on record; the refused class 3 command left no
  // trace.
  EXPECT_EQ(brick.drives(), (std::vector<WheelSpeeds>{{-25, 25}}));
}

TEST(FakeBrick, RefusedLinksThrowAndOpenOnesStay) {
  FakeEv3Brick brick;
  RobotLink kept(brick.connect());
  brick.refuse_links();
  EXPECT_THROW(brick.connect(), RobotError);
  kept.react(4);
  ASSERT_TRUE(brick.wait_for_messages(1, patience));
  // The refused attempt is not counted, and the link made earlier still carries commands.
  EXPECT_EQ(brick.links_made(), 1u);
}

TEST(FakeBrick, ConnectorRecordsTheAddressesAskedFor) {
  FakeEv3Brick brick;
  const Ev3Connector connect = brick.connector();
  const Ev3Address first = *parse_ev3_address("00:16:53:4A:1B:2C");
  const Ev3Address second = *parse_ev3_address("00:16:53:00:00:02");
  RobotLink link(connect(first));
  link.react(3);
  ASSERT_TRUE(brick.wait_for_messages(1, patience));
  brick.refuse_links();
  EXPECT_THROW(connect(second), RobotError);
  // An address is recorded when it is asked for, so the refused second one is listed too.
  EXPECT_EQ(brick.addresses(), (std::vector<Ev3Address>{first, second}));
  EXPECT_EQ(brick.drives(), (std::vector<WheelSpeeds>{{25, -25}}));
}

TEST(FakeBrick, KeepsLinksApartAndSeesThemDropped) {
  FakeEv3Brick brick;
  auto first = std::make_unique<RobotLink>(brick.connect());
  first->react(1);
  ASSERT_TRUE(brick.wait_for_messages(1, patience));
  // A new link replaces the old one, as the window does for each run.
  first = std::make_unique<RobotLink>(brick.connect());
  first->react(4);
  ASSERT_TRUE(brick.wait_for_messages(2, patience));
  // The replacement is built before the assignment destroys the old link, so two are open for a
  // moment. The brick may notice the drop a little later, hence a wait instead of a plain check.
  EXPECT_TRUE(brick.wait_for_open_links(1, patience));
  const auto messages = brick.messages();
  EXPECT_EQ(messages[0].link, 0u);
  EXPECT_EQ(messages[1].link, 1u);
  EXPECT_EQ(messages[1].command.counter, 0u);  // each link counts from its own start
  first.reset();
  EXPECT_TRUE(brick.wait_for_open_links(0, patience));
}

TEST(FakeBrick, RecordsWhatACorrectClientWouldNotSend) {
  FakeEv3Brick brick;
  // The bare transport is used because the frames are made by hand here, past anything RobotLink
  // would build.
  auto transport = brick.connect();
  const Bytes wrong_layer = frame_direct_command(0, output_start(1, PORT_A));
  const Bytes unknown_opcode = frame_direct_command(1, Bytes{0x01});
  const Bytes with_reply =
      frame_direct_command(2, output_start(0, PORT_A), CommandType::with_reply);
  transport->send(wrong_layer);
  transport->send(unknown_opcode);
  transport->send(with_reply);
  ASSERT_TRUE(brick.wait_for_messages(2, patience));
  // One fault for each frame: layer 1 instead of 0, an opcode the fake does not know, and a
  // request for a reply. The counters 0, 1, 2 are in order and add none.
  EXPECT_EQ(brick.faults().size(), 3u) << ::testing::PrintToString(brick.faults());
  EXPECT_FALSE(brick.motor(PORT_B).running);
}

}  // namespace
}  // namespace vemora::ev3
