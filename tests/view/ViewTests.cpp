// What the live page's server answers, and what it makes of an image.
#include "StubCamera.h"
#include "support/TestPlatform.h"
#include "view/FeatureCatalogue.h"
#include "view/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <numeric>
#include <set>
#include <thread>

namespace maravel::view {
namespace {

const std::string kApi = "/api/v1/channels";
const std::string kHost = "Host: 127.0.0.1:8080\r\n";

class ViewServer : public testing::Test
{
protected:
    ViewServer()
    {
        cameras_.push_back(std::make_unique<Camera>(test::StubChannel(), "stub", [] {}));
        api_.emplace(cameras_, log_, access_);
    }
    Reply Ask(const std::string& line, const std::string& headers, const std::string& body = "")
    {
        return Ask(access_, line, headers, body);
    }
    Reply Ask(const Access& access, const std::string& line, std::string headers,
              const std::string& body = "")
    {
        for (const auto& [word, token] :
             {std::pair("TOKEN", access.Token()), std::pair("PICTURE", access.PictureToken())}) {
            if (const std::size_t at = headers.find(word); at != std::string::npos) {
                headers.replace(at, std::strlen(word), token);
            }
        }
        if (!body.empty()) {
            headers += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        return AnswerBytes(line + " HTTP/1.1\r\n" + headers + "\r\n" + body, *api_, access);
    }

    Access access_{{"127.0.0.1", 8080, false}};
    const LogWatch log_{[] {}};
    std::vector<std::unique_ptr<Camera>> cameras_;
    std::optional<Api> api_;
};

TEST_F(ViewServer, RefusesWhatIsNotItsOwnPages)
{
    const std::string own = kHost + "Authorization: Bearer TOKEN\r\n";
    const std::string put = "PUT " + kApi + "/0/features/Gain";
    struct Row
    {
        std::string line, headers, body;
        int status;
    };
    const Row rows[] = {
        {"GET " + kApi, own, "", 200},
        {"GET /", kHost, "", 200},
        // The token: nothing of the interface without it, nor with one like it, nor in another place.
        {"GET " + kApi, kHost, "", 401},
        {"GET " + kApi, kHost + "Authorization: Bearer \r\n", "", 401},
        {"GET " + kApi, kHost + "Authorization: Bearer TOKEN0\r\n", "", 401},
        {"GET " + kApi, kHost + "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\n", "", 401},
        {"GET " + kApi + "?token=" + access_.Token(), kHost, "", 401},
        {"GET /api/v1/log", kHost + "Cookie: token=TOKEN\r\n", "", 401},
        // Names of the host: a name that leads here is not enough.
        {"GET " + kApi, "Host: localhost:8080\r\nAuthorization: Bearer TOKEN\r\n", "", 200},
        {"GET " + kApi, "Host: [::1]:8080\r\nAuthorization: Bearer TOKEN\r\n", "", 200},
        {"GET " + kApi, "Host: attacker.example:8080\r\nAuthorization: Bearer TOKEN\r\n", "", 403},
        {"GET " + kApi, "Host: 127.0.0.1\r\nAuthorization: Bearer TOKEN\r\n", "", 403},
        {"GET " + kApi, "Host: 127.0.0.1:80801\r\nAuthorization: Bearer TOKEN\r\n", "", 403},
        {"GET " + kApi, "Host: 10.0.0.1:8080\r\nAuthorization: Bearer TOKEN\r\n", "", 403},
        {"GET /", "X: y\r\n", "", 403},
        // Other pages.
        {"GET " + kApi, own + "Origin: http://127.0.0.1:8080\r\n", "", 200},
        {"GET " + kApi, own + "Origin: http://127.0.0.1:8081\r\n", "", 403},
        {"GET " + kApi, own + "Origin: null\r\n", "", 403},
        {"GET " + kApi, own + "Sec-Fetch-Site: same-origin\r\n", "", 200},
        {"GET /", kHost + "Sec-Fetch-Site: cross-site\r\n", "", 403},
        {"GET /", kHost + "Sec-Fetch-Site: same-site\r\n", "", 403},
        {"OPTIONS " + kApi, own, "", 405},
        {"DELETE " + kApi, own, "", 405},
        // Links to pictures: a token of their own, which opens nothing else.
        {"GET " + kApi + "/0/image.png?token=" + access_.PictureToken(), kHost, "", 404},
        {"GET " + kApi + "/0/image.png?token=" + access_.Token(), kHost, "", 401},
        {"GET " + kApi + "/0/pixels?token=" + access_.PictureToken(), kHost, "", 401},
        {"POST " + kApi + "/0/image.png?token=" + access_.PictureToken(), kHost, "", 401},
        {"GET " + kApi, kHost + "Authorization: Bearer PICTURE\r\n", "", 401},
        // Sizes and forms.
        {"GET /", kHost + "X: " + std::string(9000, 'x') + "\r\n", "", 431},
        {put, own, std::string(70000, ' '), 413},
        {put, own, R"({"value":")" + std::string(256, '1') + R"("})", 400},
        {put, own, R"({"value":1})", 400},
        {put, own, "[" + std::string(20000, '['), 400},
        {"GET " + kApi + "/0/features/" + std::string(256, 'G'), own, "", 400},
        {"GET " + kApi + "/0/features/%00", own, "", 400},
        {"GET /..%2fAccess.cpp", kHost, "", 404},
        {"GET /sfnc.txt", kHost, "", 404},
        {"GET http://other.example/", kHost, "", 400},
        {"NONSENSE", kHost, "", 400},
        // What there is, and what not.
        {put, own, R"({"value":"1.5"})", 200},
        {"GET " + kApi + "/0/features/Gain", own, "", 200},
        {"GET " + kApi + "/0/features/Gains", own, "", 404},
        {"POST " + kApi + "/0/features/Gain", own, "{}", 405},
        {"GET " + kApi + "/1/features", own, "", 404},
        {"POST " + kApi + "/0/commands/TriggerSoftware", own, "{}", 200},
        {"POST " + kApi + "/0/trigger", own, "", 409},
        {"POST " + kApi + "/0/view", own, R"({"stream":7})", 404},
        {"POST " + kApi + "/0/acquisition", own, R"({"trigger":"often"})", 400},
        {"POST " + kApi + "/0/acquisition", own, R"({"region":{"x":-1}})", 400},
        {"POST " + kApi + "/0/acquisition", own, R"({"state":"stop"})", 400},
        {"POST " + kApi + "/0/acquisition", own, R"({"edge":"Falling"})", 400},
        {"GET /metrics", kHost, "", 200},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Ask(row.line, row.headers, row.body).status, row.status) << row.line << "\n" << row.headers;
    }
}

TEST_F(ViewServer, KeepsToItsSettings)
{
    const Access readOnly({"127.0.0.1", 8080, true});
    const std::string own = kHost + "Authorization: Bearer TOKEN\r\n";
    EXPECT_EQ(Ask(readOnly, "PUT " + kApi + "/0/features/Gain", own, R"({"value":"2"})").status, 403);
    EXPECT_EQ(Ask(readOnly, "POST " + kApi + "/0/trigger", own).status, 403);
    EXPECT_EQ(Ask(readOnly, "POST " + kApi + "/0/view", own, R"({"stream":7})").status, 404);
    EXPECT_EQ(Ask(readOnly, "GET " + kApi + "/0/features/Gain", own).status, 200);

    const Access open({"0.0.0.0", 8080, false});
    const std::string there = "Host: 192.168.1.7:8080\r\n";
    EXPECT_EQ(Ask(open, "GET " + kApi, there + "Authorization: Bearer TOKEN\r\n").status, 200);
    EXPECT_EQ(Ask(open, "GET /metrics", there).status, 401);
    EXPECT_EQ(Ask(open, "GET /", "Host: attacker.example:8080\r\n").status, 403);

    const Access usual({"127.0.0.1", 80, false}); // the port that browsers leave out
    for (const auto& [host, status] :
         {std::pair("127.0.0.1", 200), {"127.0.0.1:80", 200}, {"127.0.0.1:8", 403}}) {
        EXPECT_EQ(Ask(usual, "GET /", "Host: " + std::string(host) + "\r\n").status, status) << host;
    }
}

TEST_F(ViewServer, RevokesTheTokenOfPictures)
{
    const std::string before = access_.PictureToken();
    EXPECT_EQ(Ask("POST /api/v1/picture-token", kHost + "Authorization: Bearer TOKEN\r\n").status, 200);
    EXPECT_NE(access_.PictureToken(), before);
    EXPECT_EQ(Ask("GET " + kApi + "/0/image.jpg?token=" + before, kHost).status, 401);
    std::set<std::string> tokens;
    for (int i = 0; i < 100; ++i) {
        tokens.insert(MakeToken());
    }
    EXPECT_EQ(tokens.size(), 100u);
    EXPECT_EQ(tokens.begin()->size(), 32u);
}

camhost::Image Make(std::int32_t pixelType, int width, int height, std::vector<std::uint8_t> bytes)
{
    camhost::Image image;
    image.attributes.width = width;
    image.attributes.height = height;
    image.attributes.pixelType = pixelType;
    image.bytes = std::move(bytes);
    return image;
}

TEST(ViewLog, IsOfThisRunAndReadInOrder)
{
    const test::PrivateMachine machine;
    const std::filesystem::path file = machine.LogFile();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file)
        << "[09:00:00:000 L00001] EnumCameras\n[09:00:00:001 L00001] ShutdownAdapter\n[09:00:00:002 L00001] Exit\n";
    const auto written = std::filesystem::last_write_time(file);
    std::filesystem::last_write_time(file, written - std::chrono::hours(1));
    EXPECT_FALSE(LogWatch([] {}).On()) << "another run's";
    std::filesystem::last_write_time(file, written);
    std::promise<void> read;
    const LogWatch log([&read] { read.set_value(); });
    ASSERT_TRUE(log.On());
    read.get_future().wait();
    struct
    {
        std::uint64_t after;
        std::size_t most;
        std::vector<std::uint64_t> numbers;
    } const rows[] = {{0, 9, {1, 2, 3}}, {0, 1, {3}}, {1, 9, {2, 3}}, {1, 1, {2}}, {3, 9, {}}, {7, 9, {}}};
    for (const auto& row : rows) {
        std::vector<std::uint64_t> numbers;
        for (const LogLine& line : log.LinesAfter(row.after, row.most)) {
            numbers.push_back(line.number);
        }
        EXPECT_EQ(numbers, row.numbers) << row.after << " " << row.most;
    }
}

TEST(ViewPicture, ShowsExactPixelsOrMeans)
{
    std::vector<std::uint8_t> ramp(64 * 4);
    std::iota(ramp.begin(), ramp.end(), std::uint8_t{0});
    const camhost::Image mono = Make(PixelTypeMono8, 64, 4, ramp);
    EXPECT_EQ(Render(mono, {}).bytes, ramp);

    Viewport part;
    part.x = 2;
    part.y = 1;
    part.width = 3;
    part.height = 900; // more than there is
    EXPECT_EQ(Render(mono, part).bytes,
              (std::vector<std::uint8_t>{66, 67, 68, 130, 131, 132, 194, 195, 196}));

    Viewport half;
    half.maxPixels = 64; // 2 x 2 of the camera's for one
    const Pixels8 small = Render(mono, half);
    EXPECT_EQ(small.width, 32);
    EXPECT_EQ(small.height, 2);
    EXPECT_EQ(small.bytes[0], (0 + 1 + 64 + 65) / 4);
    EXPECT_EQ(small.bytes[33], (130 + 131 + 194 + 195) / 4);

    // Two pixels of 12 bits in three bytes: 0xABC and 0x123.
    const camhost::Image packed = Make(PixelTypeMono12Packed, 2, 1, {0xAB, 0x3C, 0x12});
    EXPECT_EQ(ValuesOf(packed, {0, 0, 2, 1}), (std::vector<std::uint16_t>{0xABC, 0x123}));
    Viewport window;
    window.black = 0x123;
    window.white = 0xABC;
    EXPECT_EQ(Render(packed, window).bytes, (std::vector<std::uint8_t>{255, 0}));

    const camhost::Image colour = Make(PixelTypeRgbPlanes, 2, 1, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(Render(colour, {}).bytes, (std::vector<std::uint8_t>{1, 3, 5, 2, 4, 6}));
    std::vector<std::uint8_t> record;
    RenderRecord(colour, {}, 3, 9, &record);
    EXPECT_EQ(record.size(), sizeof(StreamRecord) + 6);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "MVF1");
}

TEST(ViewPicture, CountsEveryValue)
{
    const camhost::Image deep = Make(PixelTypeMono10, 4, 1, {0, 0, 4, 0, 255, 3, 254, 3}); // 0, 4, 1023, 1022
    const Histogram counts = CountValues(deep, {0, 0, 4, 1});
    EXPECT_EQ(counts.bins[0][0], 1u);
    EXPECT_EQ(counts.bins[0][1], 1u);
    EXPECT_EQ(counts.bins[0][255], 2u);
    EXPECT_EQ(counts.darkest, 1u);
    EXPECT_EQ(counts.brightest, 1u);
    EXPECT_EQ(CountValues(Make(PixelTypeRgbPlanes, 1, 1, {7, 8, 9}), {0, 0, 1, 1}).bins[2][9], 1u);
}

TEST(ViewFeatures, HaveAPlace)
{
    EXPECT_EQ(PlaceOf("ExposureTime").category, "Acquisition Control");
    EXPECT_EQ(PlaceOf("ExposureTime").unit, "us");
    EXPECT_EQ(PlaceOf("GevSomethingNew").category, "GigE Vision");
    EXPECT_EQ(PlaceOf("GevSCPSPacketSize").visibility, "Expert");
    EXPECT_EQ(PlaceOf("NobodyKnows").category, "Other");
}

} // namespace
} // namespace maravel::view
