// Score posting and the leaderboard page address.
#include "BuildSettings.h"
#include "GameUtils.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/HttpClient.h"
#include "engine/base/Log.h"

namespace {

constexpr char kApplicationId[] = "vantorelle";
constexpr char kScorePath[] = "/android/scoreToDBNew.php";
constexpr char kLeaderboardPath[] = "/leaderboards/showList/";
constexpr char kScoreTag[] = "postScore";

}  // namespace

void SlotsDataManager::postScore(double score) {
    postScore(score, nullptr);
}

void SlotsDataManager::postScore(double score, std::function<void(bool answered)> answered) {
    std::string deviceId = UserData::getInstance()->getMyDeviceUDID();
    // Every value is percent-encoded: a device identifier holding '&' or '=' must not add
    // fields of its own to the form.
    std::string body = "status=postScore&deviceID=" + engine::percentEncode(deviceId) +
                       "&score=" + engine::percentEncode(GameUtils::getStringFromDouble(score)) +
                       "&appName=" + engine::percentEncode(kApplicationId);

    engine::HttpRequest* request = engine::HttpRequest::create();
    request->setUrl(BuildSettings::scoreServerBase() + kScorePath);
    request->setRequestType(engine::HttpRequest::Type::Post);
    request->setRequestData(body.data(), body.size());
    request->setTag(kScoreTag);
    engine::RefPtr<SlotsDataManager> self(this);
    request->setResponseCallback(
        [self, answered](engine::HttpClient* client, engine::HttpResponse* response) {
            self->postScoreCompleted(client, response);
            // A refusal (4xx) still means the service is there and its page will load.
            const long code = response != nullptr ? response->getResponseCode() : 0;
            if (answered) answered(code > 0 && code < 500);
        });
    engine::HttpClient::getInstance().send(request);
}

void SlotsDataManager::postScoreCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (response == nullptr) return;
    const std::vector<char>* data = response->getResponseData();
    std::string answer = data != nullptr ? std::string(data->begin(), data->end()) : std::string();
    // The outcome changes nothing; a failure is only noted for whoever reads the log.
    if (!response->isSucceed()) {
        engine::log("postScore: the score server did not take the score (status %ld%s%s)",
                    response->getResponseCode(), response->getErrorBuffer().empty() ? "" : ": ",
                    response->getErrorBuffer().c_str());
    }
}

std::string SlotsDataManager::getLeaderboardUrl(double credit) const {
    std::string deviceId = UserData::getInstance()->getMyDeviceUDID();
    return BuildSettings::leaderboardHostBase() + kLeaderboardPath + engine::percentEncode(kApplicationId) +
           "/" + engine::percentEncode(GameUtils::getStringFromDouble(credit)) + "/" +
           engine::percentEncode(deviceId);
}
