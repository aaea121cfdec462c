/*
 * Runs the WhatsApp cloud client against a fake HTTP service and checks what it sends and how it
 * reads the replies. The fixture routes requests to the fake; a test may set a canned reply, sends
 * or calls a command, then inspects the recorded requests. That record grows through a test, so
 * the expected counts and indexes depend on the order of the calls. The command tests read the
 * setup from the saved settings, so save must run before them, while direct sends take a
 * CloudConfig. Several tests also check that the access token never appears in error texts,
 * replies or stored rows.
 */
#include <gtest/gtest.h>

#include <future>

#include "fakes/cloud_api.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/http.h"
#include "support.h"
#include "wa/cloud.h"
#include "wa/queue.h"
#include "wa/settings.h"

namespace tv {

// gtest finds this through the argument's namespace, so it has to stay in tv and outside the
// unnamed namespace; otherwise failures would not print the kind and text.
void PrintTo(const CloudError& e, std::ostream* os) { *os << "CloudError{" << e.kind << ", \"" << e.text << "\"}"; }

namespace {

using namespace std::chrono_literals;
using Fake = test::FakeCloudApi;
using Endpoint = Fake::Endpoint;
using ipc::json;

const std::string kToken = "EAAGm0PX4ZCpsBAKtoKenForTheShop0123456789";  // 40 bytes
const std::string kId = "106540352242922";
const std::string kTo = "919876543210";

CloudConfig config() {
  CloudConfig c;
  c.phone_number_id = kId;
  c.access_token = kToken;
  c.bill = {.name = "bill_v2", .lang = "hi"};
  c.receipt = {.name = "receipt_v1", .lang = "en_US"};
  // The empty language is deliberate input: the OTP body is expected to carry \"en\" in its place.
  c.otp = {.name = "login_code", .lang = ""};
  return c;
}

// Unwraps an expected failure. If the send succeeded, it records a test failure showing the id and
// returns a default error, so the caller goes on instead of throwing on the wrong variant member.
CloudError error_of(const CloudSent& s) {
  EXPECT_TRUE(std::holds_alternative<CloudError>(s)) << std::get<std::string>(s);
  return std::holds_alternative<CloudError>(s) ? std::get<CloudError>(s) : CloudError{};
}

// The counterpart of error_of for an expected success. \"<failed>\" stands in for the id after a
// failure, so it can't be mistaken for the empty id that a successful send may give.
std::string id_of(const CloudSent& s) {
  EXPECT_TRUE(std::holds_alternative<std::string>(s)) << std::get<CloudError>(s).text;
  return std::holds_alternative<std::string>(s) ? std::get<std::string>(s) : "<failed>";
}

class WaCloud : public test::CommandTest {
 protected:
  void SetUp() override { fake.route(); }
  // Sends with the fixture's cloud member, so a test that changes cloud changes these sends as
  // well. Note that image comes before body here, but last in wa_cloud_send.
  CloudSent send(std::string_view kind, std::vector<std::string> params = {}, std::string_view image = "",
                 std::string_view body = "Thank you for shopping") {
    return wa_cloud_send(cloud, kTo, kind, body, params, image);
  }
  // Writes the picture into the test's own directory and returns its path. The default bytes begin
  // with the PNG signature; calling again with the same name replaces the file.
  std::string picture(const std::string& name, std::string bytes = "\x89PNG\r\n\x1a\n-picture-") {
    const fs::path p = t.dir / name;
    EXPECT_TRUE(platform::write_file_atomic(p, t.dir / (name + ".tmp"), bytes));
    return p.string();
  }
  // Stores only the cloud part and leaves the other settings at their defaults. Commands such as
  // wa_cloud_verify read this saved copy, not the fixture's cloud member.
  void save(const CloudConfig& c) {
    WaSettings s;
    s.cloud = c;
    ASSERT_TRUE(save_wa_settings(conn(), s));
  }

  Fake fake;
  CloudConfig cloud = config();
};

TEST(WaCloudErrors, TheCodeDecidesBeforeTheStatus) {
  // A details string wins over the message, so \"D\" is expected over \"M\", and even an empty one
  // gives an empty text. Without details the message is used, and when neither is a string the
  // fixed refusal text is.
  const json details = {{"details", "D"}};
  // A known code outranks the status: 131026 is permanent even under status 500, and 4 means retry
  // even under 400. Without a usable code, 429, 500 and 503 mean retry while 400 and 404 are
  // permanent. So the integer 4 with status 400 gives Retry, but 4.0 with the same status gives
  // Permanent. Code 250 is a setup problem and 300 is not.
  struct Case {
    uint16_t status;
    json reply;
    CloudError want;
  } cases[] = {
      {400, {{"error", {{"code", 131047}, {"message", "M"}, {"error_data", details}}}}, {CloudError::Permanent, "D"}},
      {400, {{"error", {{"code", 131047}, {"message", "M"}}}}, {CloudError::Permanent, "M"}},
      {401, {{"error", {{"code", 190}, {"message", "M"}}}}, {CloudError::Setup, "Business API setup: M"}},
      {404, {{"error", {{"code", 132001}, {"message", "M"}, {"error_data", details}}}}, {CloudError::Setup, "Template: D"}},
      {400, {{"error", {{"code", 250}, {"message", "M"}}}}, {CloudError::Setup, "Business API setup: M"}},
      {400, {{"error", {{"code", 300}, {"message", "M"}}}}, {CloudError::Permanent, "M"}},
      {500, {{"error", {{"code", 131026}, {"message", "M"}}}}, {CloudError::Permanent, "M"}},
      {400, {{"error", {{"code", 4}, {"message", "M"}}}}, {CloudError::Retry, "M"}},
      {429, {{"error", {{"message", "slow down"}}}}, {CloudError::Retry, "slow down"}},
      // A code that is not a whole number counts as none: the status decides.
      {500, {{"error", {{"code", "131047"}, {"message", "M"}}}}, {CloudError::Retry, "M"}},
      {400, {{"error", {{"code", 4.0}, {"message", "M"}}}}, {CloudError::Permanent, "M"}},
      {400, {{"error", {{"code", 18446744073709551615u}, {"message", "M"}}}}, {CloudError::Permanent, "M"}},
      {503, {{"error", {{"code", -4}, {"message", "M"}}}}, {CloudError::Retry, "M"}},
      {400, {{"error", {{"code", 131047}, {"message", "M"}, {"error_data", {{"details", ""}}}}}}, {CloudError::Permanent, ""}},
      {400, {{"error", {{"code", 131047}, {"message", 5}, {"error_data", {{"details", 5}}}}}},
       {CloudError::Permanent, "WhatsApp refused the message"}},
      {503, json(), {CloudError::Retry, "WhatsApp refused the message"}},
      {404, json(), {CloudError::Permanent, "WhatsApp refused the message"}},
      {400, json::array({1}), {CloudError::Permanent, "WhatsApp refused the message"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cloud_error_text(c.status, c.reply), c.want) << c.status << " " << c.reply;
}

// The service may echo the token in its error text. Four bullets must replace it there, with the
// rest of the message kept.
TEST_F(WaCloud, FailedRepliesKeepTheTokenOut) {
  struct Case {
    Fake::Canned canned;
    CloudError want;
  } cases[] = {
      {Fake::window_closed("D"), {CloudError::Permanent, "D"}},
      {Fake::token_expired("Malformed access token " + kToken),
       {CloudError::Setup, "Business API setup: Malformed access token \u2022\u2022\u2022\u2022"}},
      {Fake::template_missing("template name (bill_v2) does not exist in hi"),
       {CloudError::Setup, "Template: template name (bill_v2) does not exist in hi"}},
      {Fake::too_many("Too many messages"), {CloudError::Retry, "Too many messages"}},
      {Fake::html_unavailable(), {CloudError::Retry, "WhatsApp refused the message"}},
  };
  for (const Case& c : cases) {
    fake.answer(Endpoint::Messages, c.canned);
    CloudError e = error_of(send("bill", {"Asha", "Rs 120"}));
    EXPECT_EQ(e, c.want) << c.canned.body;
    EXPECT_EQ(e.text.find(kToken), std::string::npos);
  }
  // One request for each case, so even a Retry result is only reported: wa_cloud_send does not try
  // again by itself.
  ASSERT_EQ(fake.requests().size(), std::size(cases));
  for (const auto& r : fake.requests()) {
    EXPECT_EQ(r.authorization, "Bearer " + kToken);
    EXPECT_EQ(r.target, "/v21.0/" + kId + "/messages");
    EXPECT_EQ(r.content_type, "application/json");
  }
  // Each client had the whole exchange's limit.
  for (auto limit : fake.limits_asked()) EXPECT_EQ(limit, kCloudTimeout);
}

// A 200 reply counts as sent even when no id can be read from it, and the id is then empty.
// Reporting a failure here could lead a caller to send the same message twice.
TEST_F(WaCloud, TheProviderIdIsTheFirstMessagesStringId) {
  EXPECT_EQ(id_of(send("invoice")), "wamid.1");
  // Only a string id in the first element of a messages array is taken. A number, an object in
  // place of the array, or a body that isn't JSON gives an empty id.
  struct Case {
    std::string reply;
    std::string want;
  } cases[] = {
      {R"({"messages":[{"id":"wamid.X"},{"id":"wamid.Y"}]})", "wamid.X"},
      {R"({"messages":[{"message_status":"accepted"}]})", ""},
      {R"({"messages":[]})", ""},
      {R"({"messages":[{"id":5}]})", ""},
      {R"({"messages":{"id":"wamid.X"}})", ""},
      {"", ""},
      {"<html>ok</html>", ""},
  };
  for (const Case& c : cases) {
    fake.answer(Endpoint::Messages, {200, c.reply});
    EXPECT_EQ(id_of(send("invoice")), c.want) << c.reply;
  }
  fake.answer(Endpoint::Messages, {200, "not json"});
  // At this level a 200 reply that can't be parsed comes back as a null JSON value, not as a
  // CloudError.
  auto posted = wa_cloud_post(cloud, "messages", {{"messaging_product", "whatsapp"}});
  ASSERT_TRUE(std::holds_alternative<json>(posted));
  EXPECT_TRUE(std::get<json>(posted).is_null());
}

TEST_F(WaCloud, EachKindGoesInItsForm) {
  const std::string png = picture("bill.png");
  // json::array is spelled out because a braced list of string-and-value pairs would otherwise
  // become an object. The id media-1 is the one a new fake gives its first upload.
  const auto header = json{{"type", "header"},
                           {"parameters", json::array({json{{"type", "image"}, {"image", {{"id", "media-1"}}}}})}};
  // Builds the expected body component, with one text parameter for each string in the given
  // order.
  auto body_params = [](std::vector<std::string> texts) {
    json list = json::array();
    for (auto& t : texts) list.push_back({{"type", "text"}, {"text", t}});
    return json{{"type", "body"}, {"parameters", list}};
  };
  // The whole template message around the given components. An empty array is still expected as a
  // components field, not left out.
  auto tpl = [&](const std::string& name, const std::string& lang, json components) {
    return json{{"messaging_product", "whatsapp"},
                {"to", kTo},
                {"type", "template"},
                {"template", {{"name", name}, {"language", {{"code", lang}}}, {"components", components}}}};
  };
  CloudConfig with_header = config();
  with_header.bill.image_header = true;
  // A picture is uploaded for a bill only when its template has an image header, and an image
  // header without a picture adds no component. A custom message ignores its parameters and sends
  // the picture with the body as caption. The OTP uses 482913 in both the text and the URL button,
  // drops \"later\" and leaves the picture alone. The configs are held by reference, so they must
  // outlive the table.
  struct Case {
    const char* what;
    const CloudConfig& c;
    std::string kind;
    std::vector<std::string> params;
    std::string image;
    bool uploads;
    json want;
  } cases[] = {
      {"invoice without parameters", cloud, "invoice", {}, "", false, tpl("bill_v2", "hi", json::array())},
      {"picture, no image header", cloud, "bill", {"Asha"}, png, false,
       tpl("bill_v2", "hi", json::array({body_params({"Asha"})}))},
      {"picture and image header", with_header, "bill", {"Asha", "120"}, png, true,
       tpl("bill_v2", "hi", json::array({header, body_params({"Asha", "120"})}))},
      {"image header, no picture", with_header, "bill", {}, "", false, tpl("bill_v2", "hi", json::array())},
      {"receipt", cloud, "receipt", {"50"}, "", false, tpl("receipt_v1", "en_US", json::array({body_params({"50"})}))},
      {"custom with a picture", cloud, "custom", {"ignored"}, png, true,
       {{"messaging_product", "whatsapp"},
        {"to", kTo},
        {"type", "image"},
        {"image", {{"id", "media-1"}, {"caption", "Thank you for shopping"}}}}},
      {"test as text", cloud, "test", {}, "", false,
       {{"messaging_product", "whatsapp"},
        {"to", kTo},
        {"type", "text"},
        {"text", {{"body", "Thank you for shopping"}, {"preview_url", false}}}}},
      {"otp: the first parameter only, no picture", cloud, "otp", {"482913", "later"}, png, false,
       tpl("login_code", "en",
           json::array({json{{"type", "body"}, {"parameters", json::array({json{{"type", "text"}, {"text", "482913"}}})}},
                        json{{"type", "button"},
                             {"sub_type", "url"},
                             {"index", "0"},
                             {"parameters", json::array({json{{"type", "text"}, {"text", "482913"}}})}}}))},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    Fake fresh;  // media ids count from 1 for each case
    fresh.route();
    EXPECT_EQ(id_of(wa_cloud_send(c.c, kTo, c.kind, "Thank you for shopping", c.params, c.image)), "wamid.1")
        << c.what;
    auto reqs = fresh.requests();
    // An uploading case makes two requests, the media first and then the message that names its
    // id; the others make only the message.
    ASSERT_EQ(reqs.size(), c.uploads ? 2u : 1u) << c.what;
    EXPECT_EQ(reqs[0].endpoint, c.uploads ? Endpoint::Media : Endpoint::Messages) << c.what;
    EXPECT_EQ(reqs.back().json(), c.want) << c.what;
    seen += reqs.size();
  }
  // Eight cases with one message each, plus two uploads, make 10.
  EXPECT_EQ(seen, 10u);
  // Each round routed to its own fake, so the fixture's must have seen nothing.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(WaCloud, KindsWithoutATemplateSendNothing) {
  const std::string png = picture("poster.png");
  CloudConfig no_otp = config();
  no_otp.otp.name = "";
  const CloudError none{CloudError::Permanent, std::string(kCloudNoTemplate)};
  // The picture exists, so no request at all shows that the kind is checked before anything is
  // uploaded.
  EXPECT_EQ(error_of(send("poster", {}, png)), none);
  EXPECT_EQ(error_of(send("reminder", {"Asha"})), none);
  EXPECT_EQ(error_of(wa_cloud_send(no_otp, kTo, "otp", "", {"482913"}, "")), none);
  // An OTP without a code is refused before any request, even though the config names a template
  // for it.
  EXPECT_EQ(error_of(send("otp")), (CloudError{CloudError::Permanent, "no OTP template set"}));
  EXPECT_TRUE(fake.requests().empty());
}

// Newlines and tabs become spaces, and a parameter with nothing but blanks becomes \"-\". For
// example \"\\t\\n\" turns into two spaces and so ends as \"-\", while \" spaced \" keeps its
// outer spaces and a carriage return stays as it is.
TEST(WaCloudBody, TextParametersAreOneLineAndNeverBlank) {
  const Template tpl{.name = "bill_v2"};
  const std::vector<std::string> params = {"", "   ", "two\nwords", "tab\there", " spaced ", "cr\r\nlf", "\t\n"};
  // Dumped and parsed again, so the checks look at the JSON text that would be sent and not at the
  // builder's own object.
  json got = json::parse(cloud_message_body(kTo, &tpl, params, "ignored", std::nullopt).dump());
  json texts = json::array();
  for (const json& p : got["template"]["components"][0]["parameters"]) texts.push_back(p["text"]);
  EXPECT_EQ(texts, json({"-", "-", "two words", "tab here", " spaced ", "cr\r lf", "-"}));
  EXPECT_EQ(got["template"]["language"]["code"], "en");
  // An OTP code goes in as it is.
  json otp = json::parse(cloud_otp_body(kTo, tpl, " 12\n3").dump());
  EXPECT_EQ(otp["template"]["components"][1]["parameters"][0]["text"], " 12\n3");
  EXPECT_EQ(otp["template"]["components"][1]["index"], "0");
}

TEST_F(WaCloud, PicturesUploadAsTheirTypeBeforeTheMessage) {
  // The explicit length keeps the zero byte, which would otherwise end the literal: 8 signature
  // bytes, 2 control bytes, 12 of text and 2 for the line end make 24. The dashes and line breaks
  // resemble a multipart delimiter, and the content must still arrive unchanged.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\x01--tavrelon-x\r\n", 24);
  // The type follows the file name's ending, and case counts: a.PNG goes up as image/jpeg although
  // its bytes are the same. The uploaded name is bill.png or bill.jpg, so the local name is not
  // sent.
  struct Case {
    std::string name;
    const char* type;
    const char* file;
  } cases[] = {{"a.png", "image/png", "bill.png"}, {"a.PNG", "image/jpeg", "bill.jpg"}, {"a.jpg", "image/jpeg", "bill.jpg"}};
  for (const Case& c : cases) EXPECT_EQ(id_of(send("custom", {}, picture(c.name, bytes))).rfind("wamid.", 0), 0u);
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 6u);
  // Each send leaves an upload at 2 * i and its message at 2 * i + 1. For i = 1 those are requests
  // 2 and 3, and the message must name media-2.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& up = reqs[2 * i];
    EXPECT_EQ(up.target, "/v21.0/" + kId + "/media");
    EXPECT_EQ(up.authorization, "Bearer " + kToken);
    EXPECT_EQ(up.content_type.rfind("multipart/form-data; boundary=", 0), 0u) << up.content_type;
    ASSERT_EQ(up.parts.size(), 3u);
    EXPECT_EQ(up.parts[0].name, "messaging_product");
    EXPECT_EQ(up.parts[0].content, "whatsapp");
    EXPECT_EQ(up.parts[1].name, "type");
    EXPECT_EQ(up.parts[1].content, cases[i].type);
    EXPECT_EQ(up.parts[2].name, "file");
    EXPECT_EQ(up.parts[2].filename, cases[i].file);
    EXPECT_EQ(up.parts[2].content_type, cases[i].type);
    EXPECT_EQ(up.parts[2].content, bytes);
    EXPECT_EQ(reqs[2 * i + 1].json()["image"]["id"], "media-" + std::to_string(i + 1));
  }
}

TEST_F(WaCloud, AFailedUploadSendsNoMessage) {
  const std::string png = picture("gone.png");
  // The path stays valid text but the file is gone. Trying again would not bring it back, so the
  // error is Permanent and no request is made.
  fs::remove(png);
  CloudError missing = error_of(send("custom", {}, png));
  EXPECT_EQ(missing.kind, CloudError::Permanent);
  EXPECT_EQ(missing.text.rfind("picture missing: ", 0), 0u) << missing.text;
  EXPECT_TRUE(fake.requests().empty());

  const std::string there = picture("there.png");
  // The id is a number, and only a string is accepted, so this successful reply still counts as a
  // failed upload that may be tried again.
  fake.answer(Endpoint::Media, {200, R"({"id":123})"});
  EXPECT_EQ(error_of(send("custom", {}, there)), (CloudError{CloudError::Retry, "upload gave no id"}));
  fake.answer(Endpoint::Media, Fake::token_expired("expired"));
  EXPECT_EQ(error_of(send("custom", {}, there)), (CloudError{CloudError::Setup, "Business API setup: expired"}));
  auto reqs = fake.requests();
  // Both attempts reached the media endpoint and neither went on to a message, which would have
  // had no picture to name.
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) EXPECT_EQ(r.endpoint, Endpoint::Media);
}

// The version and the number id become part of the request path, so a slash, question mark or
// space in them could change which address is called. Both are checked before any request is made.
TEST_F(WaCloud, PathsAreBuiltOnlyFromCheckedParts) {
  const CloudError wrong{CloudError::Setup, std::string(kCloudBadPath)};
  // The accepted form is a lowercase v and digits, optionally followed by one dot and more digits.
  // Each of these breaks that rule at a different place.
  for (std::string v : {"21.0", "v", "v.1", "v21.", "v21.0.1", "v21.0/../x", "v21?a", "V21.0", " v21.0", ""}) {
    CloudConfig c = config();
    c.api_version = v;
    EXPECT_EQ(error_of(wa_cloud_send(c, kTo, "test", "hi", {}, "")), wrong) << v;
  }
  // The last value is two Arabic-Indic digits: only ASCII digits count.
  for (std::string id : {"", "12a", "1/2", "12?x", " 12", "\u0661\u0662"}) {
    CloudConfig c = config();
    c.phone_number_id = id;
    // A custom message with a picture would upload first, so this covers the media path as well as
    // the message path.
    EXPECT_EQ(error_of(wa_cloud_send(c, kTo, "custom", "hi", {}, picture("p.png"))), wrong) << id;
    c.access_token = kToken;
    save(c);
    // An empty id is caught earlier, as setup that was never filled in; the other values get as
    // far as the path check.
    EXPECT_EQ(test::error_message(call("wa_cloud_verify")),
              id.empty() ? "save the phone number ID and access token first" : std::string(kCloudBadPath));
  }
  // Has to come before the valid versions below, which do send requests.
  EXPECT_TRUE(fake.requests().empty());
  for (std::string v : {"v21", "v21.0", "v3.12"}) {
    CloudConfig c = config();
    c.api_version = v;
    EXPECT_EQ(id_of(wa_cloud_send(c, kTo, "test", "hi", {}, "")).rfind("wamid.", 0), 0u) << v;
    EXPECT_EQ(fake.requests().back().target, "/" + v + "/" + kId + "/messages");
  }
}

TEST_F(WaCloud, VerifyNamesTheNumberFromTheSavedSetup) {
  CloudConfig c = config();
  // The number id alone is not enough: without a token the command answers from the saved setup
  // and doesn't contact the service.
  c.access_token = "";
  save(c);  // mode "off": the check runs all the same
  EXPECT_EQ(test::error_message(call("wa_cloud_verify")), "save the phone number ID and access token first");
  EXPECT_TRUE(fake.requests().empty());

  save(config());
  EXPECT_EQ(test::ok_body(call("wa_cloud_verify")),
            "Sharma Kirana Store \u00b7 +91 98765 43210 \u00b7 quality GREEN \u00b7 TIER_1K");
  ASSERT_EQ(fake.requests().size(), 1u);
  const auto req = fake.requests()[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/v21.0/" + kId +
                            "?fields=display_phone_number,verified_name,quality_rating,messaging_limit_tier");
  EXPECT_EQ(req.authorization, "Bearer " + kToken);

  // A field that is missing or not a string shows as \"?\", or as \"unknown\" for the tier, and
  // the check still succeeds. So a 200 reply with an HTML page passes with placeholders
  // throughout, while a 400 without an error object gives the fixed refusal text.
  struct Case {
    Fake::Canned canned;
    bool ok;
    std::string want;
  } cases[] = {
      {{200, R"({"verified_name":"Asha Stores","display_phone_number":"+91 90000 00001"})"}, true,
       "Asha Stores \u00b7 +91 90000 00001 \u00b7 quality ? \u00b7 tier unknown"},
      {{200, "<html>hello</html>", "text/html"}, true, "? \u00b7 ? \u00b7 quality ? \u00b7 tier unknown"},
      {{200, R"({"verified_name":7,"display_phone_number":"+91 1","quality_rating":null,"messaging_limit_tier":1})"},
       true, "? \u00b7 +91 1 \u00b7 quality ? \u00b7 tier unknown"},
      {{400, R"({"errors":"none"})"}, false, "WhatsApp refused the message"},
      {Fake::token_expired("Session has expired; " + kToken), false,
       "Business API setup: Session has expired; \u2022\u2022\u2022\u2022"},
  };
  for (const Case& k : cases) {
    fake.answer(Endpoint::Profile, k.canned);
    Reply r = call("wa_cloud_verify");
    EXPECT_EQ(r.ok, k.ok) << r.json;
    EXPECT_EQ(r.ok ? test::body(r).get<std::string>() : test::error_message(r), k.want);
    // Searches the whole raw reply, so the token can't slip through in a field that the text
    // comparison doesn't read.
    EXPECT_EQ(r.json.find(kToken), std::string::npos);
  }
}

TEST_F(WaCloud, ASilentServiceFailsAfterTheLimitWhileCommandsGoOn) {
  fake.never_answer();
  // Cuts the wait to 300 ms so the test needn't sit out the real limit. The check at the end still
  // expects the client to have asked for kCloudTimeout.
  fake.route(300ms);
  CloudError e = error_of(send("bill", {"Asha"}));
  EXPECT_EQ(e.kind, CloudError::Retry);
  EXPECT_EQ(e.text.rfind("no connection to WhatsApp: ", 0), 0u) << e.text;
  EXPECT_EQ(e.text.find(kToken), std::string::npos);

  // The check waits on the service for as long as the test holds it back,
  // however slowly a busy machine reads the settings meanwhile.
  fake.route();
  save(config());
  // The callback writes to this promise by reference when the command finishes, so the test
  // collects the answer before the promise goes out of scope.
  std::promise<Reply> slow;
  ASSERT_TRUE(h.dispatcher.dispatch(Call{.name = "wa_cloud_verify", .payload = json::object()},
                                    [&](Reply r) { slow.set_value(std::move(r)); }));
  auto answer = slow.get_future();
  // The bill that timed out was the first request, so the second one is the check, now held by the
  // service.
  ASSERT_TRUE(fake.wait_for_requests(2)) << "the check never reached the service";
  Reply quick = call("wa_settings");
  EXPECT_TRUE(quick.ok) << quick.json;
  // A zero wait only looks at the state: the settings have come back while the check is still
  // pending, so the two commands did not run one after the other.
  EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout) << "the settings waited for the check";
  // Releases the held request; without this the get below would have no successful answer to
  // return.
  fake.answer_again();
  Reply checked = answer.get();
  EXPECT_TRUE(checked.ok) << checked.json;
  for (auto limit : fake.limits_asked()) EXPECT_EQ(limit, kCloudTimeout);
}

TEST_F(WaCloud, TheTestBuildReadsTheAddressFromTheEnvironment) {
  // Removes the routing that SetUp installed, so the address has to come from the environment
  // variable.
  platform::set_test_http_factory({});
  // The trailing slash is added on purpose: cloud_base_url must drop it, or joining a path that
  // starts with a slash would double it.
  test::FakeEnv env({{kCloudUrlEnv, fake.url() + "/"}});
  EXPECT_EQ(cloud_base_url(), fake.url());
  save(config());
  EXPECT_TRUE(call("wa_cloud_verify").ok);
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(WaCloud, AQueuedBillIsSentWithItsRowsFieldsAndKeepsTheMessageId) {
  // Makes the bill upload its picture, so the row's stored image is exercised as well as its text
  // fields.
  cloud.bill.image_header = true;
  const fs::path media = t.dir / "wa-media";
  // Queues one bill and returns its row id, or 0 with a recorded test failure if it was not
  // queued.
  auto queue = [&](std::string phone, std::string image) {
    NewMessage m{.phone = phone, .kind = "bill", .ref_id = 7, .body = "Bill 7: Rs 120",
                 .image = image, .template_params = {"Asha", "INV-7", "120.00"}};
    auto r = enqueue_message(conn(), media, "cloud", false, m);
    EXPECT_TRUE(r && r->outcome == "queued") << (r ? r->outcome : r.error().message());
    return r ? r->id : 0;
  };
  // Does one delivery by hand: takes the next row, sends it using only that row's fields, and
  // stores either the provider id or the error text. It returns the row id with the result, or id
  // 0 when nothing was due.
  auto deliver = [&](int64_t now) -> std::pair<int64_t, CloudSent> {
    auto next = next_queued_message(conn(), "cloud", now);
    EXPECT_TRUE(next && *next);
    if (!next || !*next) return {0, CloudError{}};
    const NextMessage& m = **next;
    CloudSent sent = wa_cloud_send(cloud, m.to_phone, m.kind, m.body, m.template_params, m.media_path);
    if (auto* id = std::get_if<std::string>(&sent)) EXPECT_TRUE(set_message_status(conn(), m.id, "sent", "", *id, 0));
    else EXPECT_TRUE(set_message_status(conn(), m.id, "failed", std::get<CloudError>(sent).text, "", 0));
    return {m.id, sent};
  };
  const int64_t first = queue("919876543210", "data:image/png;base64,iVBORw0KGgo=");
  auto [id, sent] = deliver(platform::now_ms() + 1000);
  EXPECT_EQ(id, first);
  EXPECT_EQ(id_of(sent), "wamid.1");
  EXPECT_EQ(text("SELECT status || '|' || provider_id FROM wa_messages WHERE id = " + std::to_string(first)),
            "sent|wamid.1");
  auto reqs = fake.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The queued image was a base64 data URL. The upload must carry its decoded bytes, here just the
  // 8-byte PNG signature.
  EXPECT_EQ(reqs[0].parts.at(2).content, std::string("\x89PNG\r\n\x1a\n", 8));
  json tpl = reqs[1].json()["template"];
  EXPECT_EQ(tpl["components"][0]["parameters"][0]["image"]["id"], "media-1");
  // Component 0 is the image header and component 1 the body, whose third parameter is the amount.
  // This shows that the parameters keep their order through the database.
  EXPECT_EQ(tpl["components"][1]["parameters"][2]["text"], "120.00");
  EXPECT_EQ(reqs[1].json()["to"], "919876543210");

  // A failure's text is the row's last error, without the token.
  const int64_t second = queue("919876543211", "");
  fake.answer(Endpoint::Messages, Fake::token_expired("Invalid token " + kToken));
  // The first row is already marked sent, so the next one taken must be the second.
  EXPECT_EQ(deliver(platform::now_ms() + 1000).first, second);
  EXPECT_EQ(text("SELECT last_error FROM wa_messages WHERE id = " + std::to_string(second)),
            "Business API setup: Invalid token \u2022\u2022\u2022\u2022");
  // Joins the text columns and looks for the token in every row, so both the sent bill and the
  // failed one are covered.
  EXPECT_EQ(count("SELECT COUNT(*) FROM wa_messages WHERE instr(last_error || body || provider_id || media_path || "
                  "template_params, '" + kToken + "') > 0"),
            0);
}

}  // namespace
}  // namespace tv
