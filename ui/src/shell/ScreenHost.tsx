// Hosts the current screen of the working shell.
import { JournalScreen } from '../access/JournalScreen';
import { TeamScreen } from '../access/TeamScreen';
import { PacketButtons } from '../exchange/PacketButtons';
import { Dashboard } from './Dashboard';
import { moduleById, SHELL_MODULES, type ModuleDefinition } from './modules';
import type { ScreenProps } from './screenProps';
import type { DocumentSlots } from '../contracts/documentSlots';
import { Workspace } from '../workspace/Workspace';
import { TrainingScreen } from '../training/TrainingScreen';
import { HelpScreen } from '../help/HelpScreen';
import { AboutScreen } from '../help/AboutScreen';
import { recordSummary, whatsappLink } from '../workspace/listView';
import { useDocumentTools } from '../documents/DocumentTools';
import { openExternalLink } from '../host/saveFile';
import { countryByCode } from '../data/countries';
import { SettingsScreen } from './SettingsScreen';
import { ConnectedDevices, SharingCommands } from '../lan/owner/LanCard';
import type { RecordValues } from '../data/catalogue';
import { readRecordsForList } from '../data/recordStore';
import { ticketTracking } from '../data/warranty';
import { WarrantyLine, NotifyCustomer } from './NotifyCustomer';
import { TICKETS_TABLE } from './Today';
import { useEffect, useRef } from 'react';
import { printOnOwnerPc } from '../lan/collaborator/printRemote';

const SCALES_TABLE = 'baremes_electro';

export function ScreenHost(p: ScreenProps) {
  // A record asked for from the dashboard: its module opens on its sheet.
  const requestedRecord = useRef<{ moduleId: string; id: string } | null>(null);
  // Handed to the workspace when it mounts, then forgotten.
  useEffect(() => {
    if (p.nav.ecran === 'module') requestedRecord.current = null;
  }, [p.nav.ecran, p.nav.moduleId]);
  switch (p.nav.ecran) {
    case 'accueil':
      return (
        <Dashboard
          {...p}
          openRecord={(moduleId, id) => {
            requestedRecord.current = { moduleId, id };
            p.actions.ouvrirModule(moduleId);
          }}
        />
      );
    case 'module': {
      const module = moduleById(p.nav.moduleId) ?? SHELL_MODULES[0];
      const requested = requestedRecord.current?.moduleId === module.id ? requestedRecord.current.id : undefined;
      return (
        <ModuleScreen
          key={`${module.id}-${p.formation ? 'formation' : 'op'}`}
          module={module}
          initialRecord={requested}
          {...p}
        />
      );
    }
    case 'parametres':
      return <SettingsScreen {...p} />;
    case 'journal':
      return <JournalScreen />;
    case 'equipe':
      return (
        <TeamScreen
          compte={p.account}
          comptes={p.accounts}
          rechargerComptes={p.rereadAccounts}
          equipe={p.equipe}
          avis={p.echanges.avisEquipe}
          setAvis={p.echanges.setAvisEquipe}
          urlBaseServeur={p.lan.invitationBase('') || undefined}
          apresChangement={p.lan.teamChanged}
          partageLan={<SharingCommands partage={p.lan} avis={p.echanges.setAvisEquipe} />}
          partageLanSuite={<ConnectedDevices partage={p.lan} avis={p.echanges.setAvisEquipe} />}
          paquets={
            <PacketButtons
              utilisateur={p.account.identifiant || 'proprietaire'}
              avis={p.echanges.setAvisEquipe}
              conflits={p.echanges.addConflicts}
              recompter={p.recount}
            />
          }
        />
      );
    case 'formation':
      return (
        <TrainingScreen
          modules={SHELL_MODULES}
          apprenant={p.account.nom_complet}
          demarrerEntrainement={p.demarrerFormation}
        />
      );
    case 'aide':
      return (
        <HelpScreen
          modules={SHELL_MODULES}
          ouvrirModule={p.actions.ouvrirModule}
          allerFormation={() => p.actions.allerA('formation')}
        />
      );
    case 'apropos':
      return <AboutScreen />;
  }
}

/** A module visit: the workspace, with the document tools handed down as its slots. */
function ModuleScreen({
  module,
  initialRecord,
  ...p
}: ScreenProps & { module: ModuleDefinition; initialRecord?: string }) {
  const { slots: documentTools, viewer } = useDocumentTools({
    module,
    structure: p.profile,
    phone: p.phone,
    shareRecord: (record) => {
      void openExternalLink(whatsappLink(recordSummary(module, record, p.profile.nomOrganisme, p.profile.devise)));
      return 'WhatsApp ouvert avec le récapitulatif de la fiche.';
    },
    printReceiptRemote: p.remote ? (bytes) => printOnOwnerPc(bytes) : undefined,
  });
  // Repair tickets: their warranty and the customer messages on the sheet, the warranty kept on save.
  const tickets = module.table === TICKETS_TABLE;
  const slots: DocumentSlots = tickets
    ? {
        ...documentTools,
        sheet: (record, notice) => (
          <>
            {documentTools.sheet(record, notice)}
            <NotifyCustomer
              ticket={record}
              table={module.table}
              profile={p.profile}
              phone={p.phone}
              user={p.account.identifiant}
              logToJournal={!p.collaborateur && record.est_formation !== true}
              notify={notice}
            />
            <WarrantyLine ticket={record} />
          </>
        ),
      }
    : documentTools;
  const completeSave = tickets
    ? async (values: RecordValues, previous: RecordValues | undefined) => {
        const rates = p.remote ? (p.remote.tables[SCALES_TABLE] ?? []) : await readRecordsForList(SCALES_TABLE);
        return ticketTracking(values, previous, rates, new Date());
      }
    : undefined;
  return (
    <>
      <Workspace
        module={module}
        initialSheet={initialRecord}
        completeRecord={completeSave}
        user={p.account.identifiant}
        canWrite={p.perms.canWrite}
        canDelete={p.perms.canDelete}
        currency={p.profile.devise}
        organisationName={p.profile.nomOrganisme}
        dialCode={countryByCode(p.profile.paysCode).dialCode}
        training={p.formation}
        phone={p.phone}
        signals={p.reportModule}
        documents={slots}
        remoteTables={p.remote?.tables}
        sink={p.remote?.sink}
      />
      {viewer}
    </>
  );
}
