// Settings of "Aujourd'hui" and of the customer messages: after how many days a
// ready appliance counts as not collected, and the shop's own message texts.
// Both live in the organisation profile; only texts that differ from the
// defaults are kept, so that improved defaults still reach untouched texts.
import { useState } from 'react';
import { MESSAGE_FIELDS, DEFAULT_TEMPLATES, messageTemplates, type MessageKey } from '../data/customerMessages';
import { DEFAULT_UNCOLLECTED_THRESHOLD, uncollectedThreshold } from '../data/dayFigures';
import type { OrganisationProfile } from '../data/profile';
import { LabelledField } from '../components/LabelledField';

export const NOTICE_MESSAGES = 'Seuil et messages aux clients enregistrés.';

/** The profile members written by this section from what was typed. */
export function messageSettings(
  days: string,
  texts: Record<string, string>,
): { joursNonRetire: number; messagesClient: Partial<Record<MessageKey, string>> } {
  const customerMessages: Partial<Record<MessageKey, string>> = {};
  for (const m of DEFAULT_TEMPLATES) {
    const t = (texts[m.cle] ?? '').trim();
    if (t !== '' && t !== m.texte) customerMessages[m.cle] = t;
  }
  return { joursNonRetire: uncollectedThreshold({ joursNonRetire: Number(days) }), messagesClient: customerMessages };
}

export function MessageSettings({
  profile,
  enregistrer: save,
}: {
  profile: OrganisationProfile;
  enregistrer: (p: OrganisationProfile, notice: string) => Promise<void>;
}) {
  const raw = profile as unknown as Record<string, unknown>;
  const [days, setDays] = useState(String(uncollectedThreshold(raw)));
  const [texts, setTexts] = useState<Record<string, string>>(() =>
    Object.fromEntries(messageTemplates(raw).map((m) => [m.cle, m.texte])),
  );
  return (
    <form
      id="parametres-messages"
      className="kovari-carte kovari-section-parametres kovari-textes-messages"
      onSubmit={(e) => {
        e.preventDefault();
        void save({ ...profile, ...messageSettings(days, texts) }, NOTICE_MESSAGES);
      }}
    >
      <h3 className="kovari-section-titre">Tableau de bord et messages aux clients</h3>
      <LabelledField id="param-jours-non-retire" label="Appareil prêt non retiré après (jours)">
        <input
          type="number"
          inputMode="numeric"
          min={1}
          max={365}
          value={days}
          placeholder={String(DEFAULT_UNCOLLECTED_THRESHOLD)}
          onChange={(e) => setDays(e.target.value)}
        />
      </LabelledField>
      <p className="kovari-texte-discret">
        Repères remplacés à l'envoi : {MESSAGE_FIELDS.map((c) => `{${c}}`).join(' ')}. Un texte vidé reprend le texte
        proposé.
      </p>
      {DEFAULT_TEMPLATES.map((m) => (
        <div key={m.cle} className="kovari-champ kovari-champ-large">
          <label htmlFor={`param-message-${m.cle}`}>{m.nom}</label>
          <textarea
            id={`param-message-${m.cle}`}
            rows={3}
            value={texts[m.cle] ?? ''}
            onChange={(e) => setTexts({ ...texts, [m.cle]: e.target.value })}
          />
        </div>
      ))}
      <div className="kovari-rangee-boutons" style={{ marginTop: 12 }}>
        <button type="submit" className="kovari-bouton kovari-bouton-primaire">
          Enregistrer les messages
        </button>
      </div>
    </form>
  );
}
