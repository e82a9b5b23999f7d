#pragma once

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "CommonAPIService.h"
#include "EventData.h"
#include "ServiceDesktop.h"

using Service = CommonAPIService;

// A record as a host reads it that knows its layout and none of its names.
using Words = std::vector<int32_t>;

inline Words wordsAt(const void* record, size_t bytes) {
  Words words(record ? (bytes + 3) / 4 : 0);
  if (record) std::memcpy(words.data(), record, bytes);
  return words;
}

template <class Record>
Words wordsOf(const Record& record) {
  return wordsAt(&record, sizeof record);
}

// An event's number and its data: the record's words, the value as one word, or none for no record.
using Event = std::pair<int, Words>;
using Events = std::vector<Event>;

class RecordingHost : public Callback {
 public:
  int cb(int evt, void* data) override {
    const std::map<int, size_t> recordBytes = {{1, 32}, {2, 12},  {3, 12}, {5, 40}, {6, 8},
                                               {8, 28}, {10, 12}, {13, 8}, {17, 8}};
    const auto record = recordBytes.find(evt);
    mEvents.emplace_back(evt, record != recordBytes.end()
                                  ? wordsAt(data, record->second)
                                  : Words{static_cast<int32_t>(fromEventData(data))});
    return answer ? answer(evt, data) : 0;
  }

  Events takeEvents() { return std::exchange(mEvents, {}); }

  std::function<int(int evt, void* data)> answer;

 private:
  Events mEvents;
};

class MockDesktop : public ServiceDesktop {
 public:
  virtual ~MockDesktop() = default;

  MOCK_METHOD(void, setContextFlagCommonAPI, (), (override));
  MOCK_METHOD(void, numCtxtRect, (unsigned), (override));
  MOCK_METHOD(void, setHandleBlock, (bool), (override));
  MOCK_METHOD(void, handleExtDevStatusRqst, (int, int), (override));
  MOCK_METHOD(void, handleExtEventMapRqst, ((std::map<unsigned, unsigned>&)), (override));
  MOCK_METHOD(void, getVkbSupport, (QelVncServerVkbConfig&), (override));
  MOCK_METHOD(int, setDisplaySurface, (void*), (override));
};

// The service with a host, and a desktop that is not yet registered.
class ServiceFixture : public testing::Test {
 protected:
  ServiceFixture() { service.registerCb(&host); }
  ~ServiceFixture() override { Service::releaseInstance(); }

  RecordingHost host;
  testing::StrictMock<MockDesktop> desktop;
  Service& service = *Service::createInstance();
};
