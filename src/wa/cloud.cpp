/*
 * Sends messages and pictures through the WhatsApp Cloud API and sorts failures into retry, setup
 * and permanent ones. wa_cloud_send picks the template for the kind of message and uploads a
 * picture first where it will be shown, because the message names it by the id the upload gave;
 * then it builds the JSON and posts it. Sends, uploads and the profile check of wa_cloud_check
 * meet in cloud_request, which checks the path, adds the token and hides it in error texts.
 * Nothing is kept between calls: each works from the CloudConfig passed in.
 */
#include "wa/cloud.h"

#include <algorithm>
#include <array>
#include <limits>

#include "ipc/json.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/random.h"

#if TAVRELON_CLOUD_URL_OVERRIDE
#include "platform/env.h"
#endif

namespace tv {

namespace {

constexpr std::string_view kNoConnection = "no connection to WhatsApp: ";
// Follows the phone number ID directly in the URL. wa_cloud_check reads these four fields, so one
// dropped here would show there as unknown.
constexpr std::string_view kProfileTail =
    "?fields=display_phone_number,verified_name,quality_rating,messaging_limit_tier";

// Empty text fails, which is what makes is_api_version refuse "v1." and "v.2".
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "v" and digits, optionally "." and digits: nothing that could change the path.
bool is_api_version(std::string_view v) {
  // "v12" and "v1.2" pass; "v1.2.3" fails, because the part after the first dot still holds a dot.
  if (v.size() < 2 || v[0] != 'v') return false;
  v.remove_prefix(1);
  auto dot = v.find('.');
  if (dot == std::string_view::npos) return all_digits(v);
  return all_digits(v.substr(0, dot)) && all_digits(v.substr(dot + 1));
}

// Without slashes, dots or "?", an endpoint stays one plain path segment.
bool is_endpoint(std::string_view e) {
  return !e.empty() && std::all_of(e.begin(), e.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// A shorter value cannot be a real token, and hiding it would garble the text.
constexpr size_t kShortestHiddenToken = 8;

// The token wherever a reply or the transport echoed it.
std::string hide_token(std::string text, std::string_view token) {
  if (token.size() < kShortestHiddenToken) return text;
  // The search goes on from the place just replaced, so a token echoed several times is hidden
  // each time.
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
    text.replace(at, token.size(), "\u2022\u2022\u2022\u2022");
  return text;
}

// The pointer leads into `v` and is good only as long as `v` lives unchanged. Null stands for a
// missing key and for a `v` that is no object, so lookups can be chained on any reply.
const ipc::json* member(const ipc::json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const ipc::json& v, const char* key) {
  const ipc::json* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

// Answers 0 where there is no usable code. That is in none of the lists of cloud_error_text, so
// the HTTP status decides. A number beyond int64_t also gives 0 instead of wrapping to a negative
// one.
int64_t error_code(const ipc::json& error) {
  const ipc::json* c = member(error, "code");
  if (!c) return 0;
  if (c->is_number_unsigned()) {
    auto u = c->get<uint64_t>();
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(u);
  }
  return c->is_number_integer() ? c->get<int64_t>() : 0;
}

bool among(int64_t code, std::initializer_list<int64_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A body that cannot be read becomes JSON null: a 2xx answer still counts as success, and a
// refusal is judged by its status alone.
ipc::json read_reply(const std::string& body) {
  auto parsed = ipc::parse_args(body);
  return parsed ? std::move(*parsed) : ipc::json();
}

// One request to the Cloud API path of `tail`; a 2xx answers its reply.
CloudReply cloud_request(const CloudConfig& cloud, std::string method, std::string_view tail,
                         std::string content_type, std::string body) {
  // These two values go into the URL unescaped, so they are checked before a request is built.
  // Trying again cannot help here, hence Setup.
  if (!is_api_version(cloud.api_version) || !all_digits(cloud.phone_number_id))
    return CloudError{CloudError::Setup, std::string(kCloudBadPath)};
  platform::HttpRequest req;
  req.method = std::move(method);
  req.url = cloud_base_url() + "/" + cloud.api_version + "/" + cloud.phone_number_id + std::string(tail);
  req.headers = {{"Authorization", "Bearer " + cloud.access_token}};
  // The GET of wa_cloud_check passes no content type and so sends no such header.
  if (!content_type.empty()) req.headers.emplace_back("Content-Type", std::move(content_type));
  req.body = std::move(body);
  auto client = platform::make_http_client(kCloudTimeout);
  // Failing to make the client or to get an answer says nothing about the message itself, so both
  // are Retry.
  if (!client)
    return CloudError{CloudError::Retry, hide_token("http client: " + client.error().message(), cloud.access_token)};
  auto resp = (*client)->send(req);
  if (!resp)
    return CloudError{CloudError::Retry,
                      hide_token(std::string(kNoConnection) + resp.error().message(), cloud.access_token)};
  const long status = resp->status;
  ipc::json reply = read_reply(resp->body);
  if (status >= 200 && status <= 299) return reply;
  CloudError e = cloud_error_text(static_cast<uint16_t>(status), reply);
  // The reply's own words end up in this text and may repeat the token.
  e.text = hide_token(std::move(e.text), cloud.access_token);
  return e;
}

// Null for a kind without a template, such as "test" or "custom", and for a template with no name
// set. The pointer leads into `c`, which must outlive it.
const Template* template_for(const CloudConfig& c, std::string_view kind) {
  const Template* t = nullptr;
  if (kind == "bill" || kind == "invoice") t = &c.bill;
  else if (kind == "receipt") t = &c.receipt;
  else if (kind == "reminder") t = &c.reminder;
  else if (kind == "loyalty") t = &c.loyalty;
  else if (kind == "otp") t = &c.otp;
  return t && !t->name.empty() ? t : nullptr;
}

ipc::ojson text_parameter(std::string_view p) {
  std::string text(p);
  // WhatsApp refuses line breaks, tabs and empty text in a template parameter, so "a\nb" is sent
  // as "a b" and an empty one as "-".
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
  // Runs after the replacement, so line breaks and tabs already count as spaces here; text made up
  // only of these becomes "-".
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\r' || c == '\v' || c == '\f';
  });
  return {{"type", "text"}, {"text", blank ? "-" : text}};
}

ipc::ojson language(const Template& tpl) { return {{"code", tpl.lang.empty() ? "en" : tpl.lang}}; }

// Sixteen random bytes give 32 hex digits after the prefix, so the mark will not turn up inside
// the picture's bytes and cut the form short.
std::string boundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string b = "tavrelon-";
  for (uint8_t byte : platform::random_bytes(16)) {
    b += kHex[byte >> 4];
    b += kHex[byte & 0xF];
  }
  return b;
}

std::string form_part(std::string_view boundary, std::string_view disposition, std::string_view type,
                      std::string_view content) {
  // The empty line ends the headers of the part, and the line break after the content belongs to
  // the next boundary, not to the picture.
  std::string p = "--" + std::string(boundary) + "\r\nContent-Disposition: form-data; " + std::string(disposition) +
                  "\r\n";
  if (!type.empty()) p += "Content-Type: " + std::string(type) + "\r\n";
  return p + "\r\n" + std::string(content) + "\r\n";
}

}  // namespace

std::string cloud_base_url() {
#if TAVRELON_CLOUD_URL_OVERRIDE
  // Slashes at the end are dropped because cloud_request adds its own before the version.
  if (auto url = platform::env_nonempty(kCloudUrlEnv)) {
    while (!url->empty() && url->back() == '/') url->pop_back();
    return *url;
  }
#endif
  return std::string(kCloudBaseUrl);
}

// The code in the reply is tested before the HTTP status, because it says more: 130429 is a Retry
// even with status 400, which alone would be Permanent. The text comes from the details if there
// are any, else from the message, else it is the general sentence.
CloudError cloud_error_text(uint16_t status, const ipc::json& reply) {
  static const ipc::json kNone;
  const ipc::json* found = member(reply, "error");
  const ipc::json& error = found ? *found : kNone;
  const int64_t code = error_code(error);
  std::string text = "WhatsApp refused the message";
  const ipc::json* data = member(error, "error_data");
  if (auto details = data ? string_member(*data, "details") : std::nullopt) text = std::move(*details);
  else if (auto message = string_member(error, "message")) text = std::move(*message);

  if (among(code, {132000, 132001, 132005, 132007, 132012, 132015, 132016}))
    return {CloudError::Setup, "Template: " + text};
  // The range 200 to 299 is of codes inside the error object, not of HTTP statuses.
  if (among(code, {10, 190, 368, 131031}) || (code >= 200 && code <= 299))
    return {CloudError::Setup, "Business API setup: " + text};
  if (among(code, {100, 131021, 131026, 131047, 131051, 131052, 131053})) return {CloudError::Permanent, text};
  if (among(code, {4, 80007, 130429, 131000, 131016, 131048, 131056, 133004})) return {CloudError::Retry, text};
  // For a code in none of the lists, 429 and 5xx may pass with time; another status would only be
  // refused again.
  return {status == 429 || status >= 500 ? CloudError::Retry : CloudError::Permanent, text};
}

CloudReply wa_cloud_post(const CloudConfig& cloud, std::string_view endpoint, const ipc::ojson& body) {
  if (!is_endpoint(endpoint)) return CloudError{CloudError::Setup, std::string(kCloudBadPath)};
  return cloud_request(cloud, "POST", "/" + std::string(endpoint), "application/json", body.dump());
}

// The file is read before anything is sent, so a missing picture costs no request, and its error
// is Permanent since a retry would not find it either.
CloudMedia wa_cloud_upload(const CloudConfig& cloud, std::string_view image) {
  auto bytes = platform::read_file(std::string(image));
  if (!bytes) return CloudError{CloudError::Permanent, "picture missing: " + bytes.error().detail};
  // The type goes by the file name alone: what does not end in exactly ".png" is sent as JPEG.
  const bool png = image.size() >= 4 && image.substr(image.size() - 4) == ".png";
  const std::string_view type = png ? "image/png" : "image/jpeg";
  const std::string_view file = png ? "bill.png" : "bill.jpg";
  const std::string b = boundary();
  const std::string content(bytes->begin(), bytes->end());
  std::string form = form_part(b, R"(name="messaging_product")", "", "whatsapp") +
                     form_part(b, R"(name="type")", "", type) +
                     form_part(b, R"(name="file"; filename=")" + std::string(file) + "\"", type, content) + "--" + b +
                     "--\r\n";
  auto reply = cloud_request(cloud, "POST", "/media", "multipart/form-data; boundary=" + b, std::move(form));
  if (auto* e = std::get_if<CloudError>(&reply)) return *e;
  auto id = string_member(std::get<ipc::json>(reply), "id");
  if (!id) return CloudError{CloudError::Retry, "upload gave no id"};
  return *id;
}

// A named template wins over the other forms, and `body` is then not sent. Without one, a picture
// goes as an image with `body` as its caption, and otherwise `body` is plain text.
ipc::ojson cloud_message_body(std::string_view to, const Template* tpl, const std::vector<std::string>& params,
                              std::string_view body, std::optional<std::string_view> media_id) {
  ipc::ojson m = {{"messaging_product", "whatsapp"}, {"to", to}};
  if (tpl && !tpl->name.empty()) {
    ipc::ojson components = ipc::ojson::array();
    // An id for a template without a picture header is ignored, as such a template has no place
    // for it.
    if (media_id && tpl->image_header) {
      ipc::ojson image = {{"type", "image"}, {"image", {{"id", *media_id}}}};
      components.push_back({{"type", "header"}, {"parameters", ipc::ojson::array({std::move(image)})}});
    }
    // A template without placeholders gets no body component at all rather than an empty list.
    if (!params.empty()) {
      ipc::ojson list = ipc::ojson::array();
      for (const std::string& p : params) list.push_back(text_parameter(p));
      components.push_back({{"type", "body"}, {"parameters", std::move(list)}});
    }
    m["type"] = "template";
    m["template"] = {{"name", tpl->name}, {"language", language(*tpl)}, {"components", std::move(components)}};
  } else if (media_id) {
    m["type"] = "image";
    m["image"] = {{"id", *media_id}, {"caption", body}};
  } else {
    m["type"] = "text";
    m["text"] = {{"body", body}, {"preview_url", false}};
  }
  return m;
}

// The code is given twice, for the text and for the button at index 0, since the template has a
// placeholder in both. It is passed as it stands, without text_parameter.
ipc::ojson cloud_otp_body(std::string_view to, const Template& tpl, std::string_view code) {
  const ipc::ojson text = ipc::ojson::array({ipc::ojson{{"type", "text"}, {"text", code}}});
  ipc::ojson components = ipc::ojson::array();
  components.push_back({{"type", "body"}, {"parameters", text}});
  components.push_back({{"type", "button"}, {"sub_type", "url"}, {"index", "0"}, {"parameters", text}});
  return {{"messaging_product", "whatsapp"},
          {"to", to},
          {"type", "template"},
          {"template", {{"name", tpl.name}, {"language", language(tpl)}, {"components", std::move(components)}}}};
}

CloudSent wa_cloud_send(const CloudConfig& cloud, std::string_view to, std::string_view kind, std::string_view body,
                        const std::vector<std::string>& params, std::string_view image) {
  const Template* tpl = template_for(cloud, kind);
  ipc::ojson message;
  // A code is sent only through its template, never as plain text. The first parameter is the
  // code, so an empty list is refused before it is read.
  if (kind == "otp") {
    if (!tpl) return CloudError{CloudError::Permanent, std::string(kCloudNoTemplate)};
    if (params.empty()) return CloudError{CloudError::Permanent, "no OTP template set"};
    message = cloud_otp_body(to, *tpl, params.front());
  } else {
    // Free text is left to "test" and "custom"; for another kind a missing template is an error,
    // and retrying would not change it.
    if (!tpl && kind != "test" && kind != "custom")
      return CloudError{CloudError::Permanent, std::string(kCloudNoTemplate)};
    std::optional<std::string> media;
    // The upload is skipped when the template has no picture header, and a failed upload ends the
    // send before a message goes out.
    if (!image.empty() && (!tpl || tpl->image_header)) {
      auto uploaded = wa_cloud_upload(cloud, image);
      if (auto* e = std::get_if<CloudError>(&uploaded)) return *e;
      media = std::move(std::get<std::string>(uploaded));
    }
    message = cloud_message_body(to, tpl, params, body, media);
  }
  auto reply = wa_cloud_post(cloud, "messages", message);
  if (auto* e = std::get_if<CloudError>(&reply)) return *e;
  const ipc::json* sent = member(std::get<ipc::json>(reply), "messages");
  // The request was accepted, so a reply without an id gives an empty id and not an error.
  if (!sent || !sent->is_array() || sent->empty()) return std::string();
  return string_member(sent->front(), "id").value_or("");
}

Result<std::string> wa_cloud_check(const CloudConfig& cloud) {
  // Caught here so that empty settings get a clear instruction instead of the path error of
  // cloud_request.
  if (cloud.phone_number_id.empty() || cloud.access_token.empty())
    return AppError::invalid("save the phone number ID and access token first");
  auto reply = cloud_request(cloud, "GET", kProfileTail, "", "");
  if (auto* e = std::get_if<CloudError>(&reply)) return AppError::invalid(e->text);
  const ipc::json& p = std::get<ipc::json>(reply);
  // Fields the reply lacks do not fail the check; with none of them the line reads "? · ? ·
  // quality ? · tier unknown".
  return string_member(p, "verified_name").value_or("?") + " \u00b7 " +
         string_member(p, "display_phone_number").value_or("?") + " \u00b7 quality " +
         string_member(p, "quality_rating").value_or("?") + " \u00b7 " +
         string_member(p, "messaging_limit_tier").value_or("tier unknown");
}

}  // namespace tv
