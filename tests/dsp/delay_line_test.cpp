// DelayLine: a delay of L samples, length changes, the capacity.
#include "engine/dsp/delay_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

double Input(int n) { return 1.0 + n * 0.5; }  // never 0, so a delayed 0.0 is recognisable

}  // namespace

TEST(DelayLine, CreatedAsTheConstructorSays) {
  DelayLine d;
  EXPECT_EQ(d.mBuffer, nullptr);
  EXPECT_EQ(d.mCapacity, 0);
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(d.mCapacity, kMaxDelaySamples);
  EXPECT_EQ(d.mCapacity, 176400);
  EXPECT_EQ(d.mLength, 176400);
  EXPECT_EQ(d.mPos, 0);
  for (int i = 0; i < d.mCapacity; ++i) ASSERT_EQ(d.mBuffer[i], 0.0) << i;
  // Then the latency (0 at construction) is applied.
  EXPECT_EQ(d.SetLength(0), 0);
  EXPECT_EQ(d.mLength, 0);
  EXPECT_EQ(d.mPos, 0);
  d.Free();
  EXPECT_EQ(d.mBuffer, nullptr);
  EXPECT_EQ(d.mCapacity, 0);
  EXPECT_FALSE(d.Create(0));
  EXPECT_FALSE(d.Create(-5));
  EXPECT_EQ(d.mBuffer, nullptr);
}

TEST(DelayLine, DelaysByExactlyLengthSamples) {
  for (int L : {1, 2, 7, 512, 1000, 176399, 176400}) {
    SCOPED_TRACE(L);
    DelayLine d;
    ASSERT_TRUE(d.Create());
    d.SetLength(L);
    ASSERT_EQ(d.mLength, L);
    const int total = L + 3000;
    for (int n = 0; n < total; ++n) {
      const double out = d.ProcessSample(Input(n));
      ASSERT_EQ(out, n < L ? 0.0 : Input(n - L)) << n;
      ASSERT_GE(d.mPos, 0);
      ASSERT_LT(d.mPos, L);
    }
  }
}

TEST(DelayLine, LengthZeroIsAWire) {
  DelayLine d;
  ASSERT_TRUE(d.Create());
  d.SetLength(0);
  for (int n = 0; n < 100; ++n) ASSERT_EQ(d.ProcessSample(Input(n)), Input(n));
  EXPECT_EQ(d.mPos, 0);
  // Not created at all: also a wire.
  DelayLine none;
  EXPECT_EQ(none.ProcessSample(0.25), 0.25);
}

TEST(DelayLine, LengthIsBoundByCapacity) {
  DelayLine d;
  ASSERT_TRUE(d.Create());
  d.SetLength(10);
  EXPECT_EQ(d.SetLength(176401), 176400);
  EXPECT_EQ(d.SetLength(1000000), 176400);
  EXPECT_EQ(d.SetLength(-3), 0);
  // A smaller capacity bounds likewise.
  DelayLine small;
  ASSERT_TRUE(small.Create(64));
  EXPECT_EQ(small.mLength, 64);
  EXPECT_EQ(small.SetLength(100), 64);
  for (int n = 0; n < 1000; ++n) small.ProcessSample(Input(n));
  EXPECT_LT(small.mPos, 64);
}

TEST(DelayLine, LengthChangeKeepsPositionAndContent) {
  DelayLine d;
  ASSERT_TRUE(d.Create());
  d.SetLength(100);
  for (int n = 0; n < 130; ++n) d.ProcessSample(Input(n));
  EXPECT_EQ(d.mPos, 30);
  // Same length: nothing changes.
  EXPECT_EQ(d.SetLength(100), 100);
  EXPECT_EQ(d.mPos, 30);
  // Longer: position kept; the samples behind it are the old ones, then the zeros the
  // buffer was created with.
  d.SetLength(200);
  EXPECT_EQ(d.mPos, 30);
  std::vector<double> out;
  for (int n = 130; n < 130 + 200; ++n) out.push_back(d.ProcessSample(Input(n)));
  for (int i = 0; i < 70; ++i) EXPECT_EQ(out[i], Input(30 + i)) << i;   // old positions 30..99
  for (int i = 70; i < 170; ++i) EXPECT_EQ(out[i], 0.0) << i;           // never written
  for (int i = 170; i < 200; ++i) EXPECT_EQ(out[i], Input(100 + i - 170)) << i;
  // From then on the delay is exactly 200.
  for (int n = 330; n < 1000; ++n) ASSERT_EQ(d.ProcessSample(Input(n)), Input(n - 200)) << n;
}

TEST(DelayLine, ShorterLengthBehindThePositionStaysInBounds) {
  DelayLine d;
  ASSERT_TRUE(d.Create());
  d.SetLength(1000);
  for (int n = 0; n < 500; ++n) d.ProcessSample(Input(n));
  ASSERT_EQ(d.mPos, 500);
  d.SetLength(10);
  EXPECT_EQ(d.mPos, 500);  // the position does not change with the length
  // The next sample is read and written at 500 (inside the buffer), then the position goes
  // back to 0 and the line delays by 10 after one pass over the new length.
  EXPECT_EQ(d.ProcessSample(-1.0), 0.0);
  EXPECT_EQ(d.mPos, 0);
  for (int n = 0; n < 10; ++n) {
    const double out = d.ProcessSample(Input(1000 + n));
    EXPECT_EQ(out, Input(n)) << n;  // what the first pass wrote at positions 0..9
    EXPECT_LT(d.mPos, 10);
  }
  for (int n = 10; n < 200; ++n) ASSERT_EQ(d.ProcessSample(Input(1000 + n)), Input(1000 + n - 10));
}

TEST(DelayLine, BlocksOfAnySizeInPlace) {
  const int L = 300;
  const int total = 1 + 7 + 8193 + 100;
  std::vector<double> in(total);
  for (int n = 0; n < total; ++n) in[n] = Input(n);
  DelayLine a, b;
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(b.Create());
  a.SetLength(L);
  b.SetLength(L);
  std::vector<double> expect(total);
  for (int n = 0; n < total; ++n) expect[n] = a.ProcessSample(in[n]);
  std::vector<double> buf = in;
  int pos = 0;
  for (int size : {1, 7, 0, 8193, 100}) {
    b.ProcessBlock(buf.data() + pos, buf.data() + pos, size);  // in place
    pos += size;
  }
  ASSERT_EQ(pos, total);
  for (int n = 0; n < total; ++n) ASSERT_EQ(buf[n], expect[n]) << n;
  for (int n = 0; n < total; ++n) ASSERT_EQ(buf[n], n < L ? 0.0 : in[n - L]) << n;
}

TEST(DelayLine, ClearZeroesAndRewinds) {
  DelayLine d;
  ASSERT_TRUE(d.Create());
  d.SetLength(5);
  for (int n = 0; n < 7; ++n) d.ProcessSample(Input(n));
  d.Clear();
  EXPECT_EQ(d.mPos, 0);
  EXPECT_EQ(d.mLength, 5);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(d.ProcessSample(1.0), 0.0);
}
