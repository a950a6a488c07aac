// Records read back from their stored text: the journal takes a record it wrote for its text
// without parsing it only when the text would read back as exactly that record.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "SpinRecordCodec.h"

namespace {

constexpr double kExact = 9007199254740992.0;  // 2^53, the first whole number a double rounds near

// The base that each case alters in its own way. The balance after is the one before less the bet,
// 736702 - 50 = 736652; the pay of 250 is not in it. The level fields and the reason keep their
// defaults.
SpinRecord typical() {
    SpinRecord record;
    record.id = 4711;
    record.time = 1798761600;
    record.machine = "TripleHundred";
    record.bet = 50;
    record.freeSpin = false;
    record.drawnResult = "12_0_7";
    record.shownResult = "12_12_7";
    record.pay = 250;
    record.balanceBefore = 736702;
    record.balanceAfter = 736652;
    return record;
}

// Compares field by field, so a field added to the record must be added here too, or its loss in
// the text would go unnoticed. Plain == takes -0.0 for 0.0 and finds NaN unequal to itself.
void expectSame(const SpinRecord& read, const SpinRecord& written) {
    EXPECT_EQ(read.id, written.id);
    EXPECT_EQ(read.time, written.time);
    EXPECT_EQ(read.machine, written.machine);
    EXPECT_EQ(read.bet, written.bet);
    EXPECT_EQ(read.freeSpin, written.freeSpin);
    EXPECT_EQ(read.drawnResult, written.drawnResult);
    EXPECT_EQ(read.shownResult, written.shownResult);
    EXPECT_EQ(read.pay, written.pay);
    EXPECT_EQ(read.balanceBefore, written.balanceBefore);
    EXPECT_EQ(read.balanceAfter, written.balanceAfter);
    EXPECT_EQ(read.levelCredit, written.levelCredit);
    EXPECT_EQ(read.levelBefore, written.levelBefore);
    EXPECT_EQ(read.levelAfter, written.levelAfter);
    EXPECT_EQ(read.reason, written.reason);
}

// A yes is put to the proof by encoding and decoding the record. A no is checked as an answer and
// nothing more, so it does not say that the text would read back wrongly.
TEST(SpinRecordCodec, RecordsSaidToReadBackExactlyDoSoAndTheOthersAreNotClaimed) {
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(SpinRecord&);
        bool exactly;
    } cases[] = {
        {"typical", [](SpinRecord&) {}, true},
        {"a free spin settled",
         [](SpinRecord& r) {
             // Gives the level fields and the reason values other than their defaults, so that
             // losing one of them would show.
             r.freeSpin = true;
             r.bet = 0;
             r.levelCredit = 200;
             r.levelBefore = 1;
             r.levelAfter = 2;
             r.reason = SettleReason::NextStart;
         },
         true},
        {"the largest exact balance", [](SpinRecord& r) { r.balanceAfter = kExact - 1.0; }, true},
        {"texts that are escaped in XML", [](SpinRecord& r) { r.machine = "<A & \"B\">'"; }, true},
        {"the largest id", [](SpinRecord& r) { r.id = std::numeric_limits<int64_t>::max(); }, true},
        {"a balance past the exact ones", [](SpinRecord& r) { r.balanceBefore = kExact * 2.0; }, false},
        {"a fraction", [](SpinRecord& r) { r.balanceAfter = 0.1; }, false},
        {"a negative zero", [](SpinRecord& r) { r.balanceBefore = -0.0; }, false},
        {"a time that is not a number",
         [](SpinRecord& r) { r.time = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"a line break", [](SpinRecord& r) { r.shownResult = "1_2\n_3"; }, false},
        {"a character outside ASCII", [](SpinRecord& r) { r.machine = "D\xc3\xa9lux"; }, false},
        {"no id", [](SpinRecord& r) { r.id = 0; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that changes do not pile up.
        SpinRecord record = typical();
        c.change(record);
        EXPECT_EQ(SpinRecordCodec::readsBackExactly(record), c.exactly);
        if (!c.exactly) continue;
        std::string error;
        const std::optional<SpinRecord> read =
            SpinRecordCodec::decodeRecord(SpinRecordCodec::encodeRecord(record), error);
        // Stops before the dereference and prints the decoder's own message.
        ASSERT_TRUE(read) << error;
        expectSame(*read, record);
    }
}

}  // namespace
