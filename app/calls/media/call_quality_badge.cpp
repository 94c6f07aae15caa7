/*
 * Builds a quality badge from the media's current audio handle and swaps the handle in the badge's
 * config whenever the media announce a change.
 */
#include "calls/media/call_quality_badge.h"

#include "calls/media/gateway_call_media.h"

#include <QPointer>

namespace tandrell::calls {

NetworkQualityBadge* makeCallQualityBadge(GatewayCallMedia& media, platform::rtc::StatsDirection direction,
                                          QWidget* parent) {
    NetworkQualityBadge::Config config;
    config.handle = media.audioBridgeHandle();
    config.direction = direction;
    auto* badge = new NetworkQualityBadge(config, parent);
    const QPointer<GatewayCallMedia> source = &media;
    // The badge is the connection's context, so the lambda cannot run after the badge is
    // destroyed. Only the handle is replaced; the direction stays as configured.
    QObject::connect(&media, &GatewayCallMedia::audioBridgeHandleChanged, badge, [badge, source] {
        if (source) {
            NetworkQualityBadge::Config next = badge->config();
            next.handle = source->audioBridgeHandle();
            badge->setConfig(std::move(next));
        }
    });
    return badge;
}

}  // namespace tandrell::calls
